// The page's worker: it reads one disk file with the core and hands the
// page all it will show and save of it, then the page ends it.  So the
// file and the core's memory, which WebAssembly never gives back, are
// gone with it, however large the file was.
//
// The page posts { file, nameRule } (or { input, nameRule }, a file or
// KryoFlux set of a library) once and gets one message back, or one of
// the library's messages (library_worker.js); worker_main.js answers.

// Files are read into the core's memory a piece at a time, through one
// buffer of this size that the stream fills again and again, so that no
// second copy of a large file is made, not even as garbage.
const READ_PIECE_BYTES = 1 << 20;
// The WAV files of each tone, by the raw (-r) and loop and key (-s)
// switches.
const WAV_SWITCHES = [[false, false], [true, false], [false, true], [true, true]];

// The bytes the core handed out last, at pointer: copied out.
export function coreBytes(core, pointer) {
	return core.HEAPU8.slice(pointer, pointer + core._tonerip_bytes_size());
}

// The core's texts are UTF-8, ended by a NUL; what it shows has no byte
// left that is not.
export function coreText(core, pointer) {
	const heap = core.HEAPU8;
	let end = pointer;
	while (heap[end] !== 0)
		end++;
	return new TextDecoder().decode(heap.subarray(pointer, end));
}

// Calls use with the text in the core's memory, as UTF-8 and a NUL.
export function withCoreText(core, text, use) {
	const bytes = new TextEncoder().encode(text);
	const at = core._malloc(bytes.length + 1);
	core.HEAPU8.set(bytes, at);
	core.HEAPU8[at + bytes.length] = 0;
	try {
		return use(at);
	} finally {
		core._free(at);
	}
}

// Calls use(at, size) with the bytes in the core's memory, at at.
export function withCoreBytes(core, bytes, use) {
	const at = core._malloc(Math.max(1, bytes.length));
	core.HEAPU8.set(bytes, at);
	try {
		return use(at, bytes.length);
	} finally {
		core._free(at);
	}
}

// What the core says of the disk it has just loaded, as it describes it:
// { decoded, reason, reasonLine, sampler, listed, listing, title, kind,
// name, damage, damageLine, samplesAt, tones }, each tone { slot,
// number, name, texts (its listing line's fields), rate, mode, f (its
// numbers), unity } and for an original tone { file: { bytes, utf8 },
// plans (without and with -r: { written, reason, reasonLine, warning }),
// wavError }; for a listed disk, reports: { name, texts (without and with
// -r) }, the bytes of its damage report's file name and of the report,
// empty for a sound disk.  Of one file of a KryoFlux set given alone:
// { decoded: false, streamSet (the set's name), lone (the words that ask
// for its other files), tones: [] }.
export function coreDisk(core, pointer) {
	const disk = JSON.parse(coreText(core, pointer));
	for (const t of disk.tones)
		if (t.file !== undefined)
			t.file.bytes = Uint8Array.from(t.file.bytes);
	if (disk.reports !== undefined) {
		disk.reports.name = Uint8Array.from(disk.reports.name);
		disk.reports.texts = disk.reports.texts.map((text) => Uint8Array.from(text));
	}
	return disk;
}

// The file, read into the core's buffer for it.
async function readInto(core, file) {
	const at = core._tonerip_file_buffer(file.size);
	const reader = file.stream().getReader({ mode: 'byob' });
	let piece = new Uint8Array(READ_PIECE_BYTES);
	let from = 0;
	for (;;) {
		const { value, done } = await reader.read(piece);
		if (done)
			break;
		if (value.length > file.size - from)
			throw new Error('the file changed as it was read');
		core.HEAPU8.set(value, at + from);
		from += value.length;
		piece = new Uint8Array(value.buffer);
	}
}

// The bytes of a tone's WAV file, or the reason why there are none.
export function renderTone(core, tone, raw, loopAndKey) {
	const at = core._tonerip_render(tone.slot, raw ? 1 : 0, loopAndKey ? 1 : 0);
	if (at === 0)
		return { error: tone.wavError };
	return { bytes: coreBytes(core, at) };
}

// The WAV files of the disk's original tones, made.
function renderTones(core, disk) {
	for (const tone of disk.tones)
		if (!tone.f.subtone)
			tone.wavs = WAV_SWITCHES.map(([raw, loopAndKey]) =>
				({ raw, loopAndKey, ...renderTone(core, tone, raw, loopAndKey) }));
	return disk;
}

// Reads the file, shown as name, and hands back the core's description
// of its disk with the WAV files of its tones, named by the core's name
// rule rule (page.js, nameRule).  One file of a KryoFlux set alone is no
// disk: the description's lone holds the words that ask for the others.
export async function readDisk(core, file, name, rule) {
	await readInto(core, file);
	return renderTones(core, coreDisk(core, withCoreText(core, name, (n) => core._tonerip_load(n, rule))));
}

// The samples the player needs of one original tone of the disk the core
// loaded and described: those of the whole raw file, as the disk's view
// plays them, and the tone's numbers; or the reason there are none.
export function playableTone(core, disk, slot) {
	const tone = disk.tones.find((t) => t.slot === slot && !t.f.subtone);
	const whole = tone === undefined ? { error: '' } : renderTone(core, tone, true, false);
	if (whole.error !== undefined)
		return { error: whole.error };
	const data = whole.bytes.subarray(disk.samplesAt);
	return { f: tone.f, samples: new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)) };
}

// The disk the core loaded and described, with its WAV files.
export const readLoaded = renderTones;
