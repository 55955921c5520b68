// The page's worker: it reads one disk file with the core and hands the
// page all it will show and save of it, then the page ends it.  So the
// file and the core's memory, which WebAssembly never gives back, are
// gone with it, however large the file was.
//
// The worker's script is the core's module followed by the worker's
// scripts, this file last; the page posts { file, windows } (or { input,
// windows }, a file or KryoFlux set of a library) once and gets one
// message back, or one of the library's messages (library_worker.js).

// What the core's tonerip_load answers.
const WEB_LISTED = 0;
const WEB_NOT_A_DISK = 1;
const WEB_UNDECODABLE = 2;
const TONE_SLOTS = 32;
// Files are read into the core's memory a piece at a time, through one
// buffer of this size that the stream fills again and again, so that no
// second copy of a large file is made, not even as garbage.
const READ_PIECE_BYTES = 1 << 20;
// The WAV files of each tone, by the raw (-r) and loop and key (-s)
// switches.
const WAV_SWITCHES = [[false, false], [true, false], [false, true], [true, true]];

function coreBytes(core, pointer) {
	const heap = core.HEAPU8;
	let end = pointer;
	while (heap[end] !== 0)
		end++;
	return heap.slice(pointer, end);
}

// The core's texts are UTF-8; what it shows has no byte left that is not.
const coreText = (core, pointer) => new TextDecoder().decode(coreBytes(core, pointer));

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

function toneFields(core, names, slot) {
	const out = core._malloc(4 * names.length);
	const empty = core._tonerip_tone_fields(slot, out) !== 0;
	const values = core.HEAP32.slice(out / 4, out / 4 + names.length);
	core._free(out);
	if (empty)
		return null;
	const f = {};
	names.forEach((name, i) => { f[name] = values[i]; });
	return f;
}

// The bytes of a tone's WAV file, or the reason why there are none.
function renderTone(core, slot, raw, loopAndKey) {
	const at = core._tonerip_render(slot, raw ? 1 : 0, loopAndKey ? 1 : 0);
	if (at === 0)
		return { error: coreText(core, core._tonerip_text()) };
	return { bytes: core.HEAPU8.slice(at, at + core._tonerip_bytes_size()) };
}

// The used slots of the loaded disk: { slot, f, number, name, texts,
// mode } each, texts the fields of its listing line as the core shows
// them, mode the core's word for its loop mode.
function usedTones(core) {
	const names = coreText(core, core._tonerip_field_names()).split(',');
	const tones = [];
	for (let slot = 0; slot < TONE_SLOTS; slot++) {
		const f = toneFields(core, names, slot);
		if (f === null)
			continue;
		const texts = coreText(core, core._tonerip_listing_fields(slot)).split('\n').slice(0, -1);
		// The listing's first field is the tone number as the core writes it.
		tones.push({ slot, f, number: texts[0], name: coreText(core, core._tonerip_tone_name(slot)),
			texts, mode: coreText(core, core._tonerip_loop_mode_word(slot)) });
	}
	return tones;
}

function readTones(core, windows) {
	const tones = usedTones(core);
	const w = windows ? 1 : 0;
	for (const tone of tones) {
		const { slot, f } = tone;
		tone.unity = core._tonerip_unity_note(slot);
		// What an export of every tone into an empty folder does with it,
		// without and with -r: whether its file is written, why not, and
		// what it says of its samples in damaged sectors.
		tone.plans = [0, 1].map((raw) => ({ written: core._tonerip_tone_written(slot, raw, w) !== 0,
			reason: coreText(core, core._tonerip_text()),
			warning: coreText(core, core._tonerip_tone_warning(slot, raw, w)) }));
		if (!f.subtone) {
			tone.file = { bytes: coreBytes(core, core._tonerip_file_name(slot, w)),
				utf8: core._tonerip_file_name_is_utf8(slot, w) !== 0 };
			tone.wavs = WAV_SWITCHES.map(([raw, loopAndKey]) =>
				({ raw, loopAndKey, ...renderTone(core, slot, raw, loopAndKey) }));
			// Where the samples of the files without the smpl chunk begin.
			tone.samplesAt = core._tonerip_wav_samples_at();
		}
	}
	return tones;
}

async function readDisk(core, file, windows) {
	await readInto(core, file);
	return readLoaded(core, core._tonerip_load(), windows);
}

// What the page shows of the disk the core has loaded, whose load
// answered status.
function readLoaded(core, status, windows) {
	const disk = { status, listed: status === WEB_LISTED, undecodable: status === WEB_UNDECODABLE,
		samplerDisk: status !== WEB_NOT_A_DISK };
	if (disk.undecodable) {
		disk.error = coreText(core, core._tonerip_text());
		return disk;
	}
	disk.warning = coreText(core, core._tonerip_disk_warning());
	disk.listing = coreText(core, core._tonerip_listing());
	if (disk.listed) {
		disk.title = coreText(core, core._tonerip_disk_title());
		disk.tones = readTones(core, windows);
	}
	return disk;
}

if (typeof module !== 'undefined') {
	module.exports = { readDisk };
} else {
	self.onmessage = (e) => {
		const { file, input, windows } = e.data;
		if (file === undefined && input === undefined) {
			createToneripModule().then((core) => libraryMessage(core, e.data))
				.catch((error) => self.postMessage({ readError: error.message }));
			return;
		}
		createToneripModule()
			.then((core) => (file !== undefined ? readDisk(core, file, windows) : readLoaded(core, loadInput(core, input), windows)))
			.catch((error) => ({ readError: error.message }))
			.then((disk) => self.postMessage(disk));
	};
}
