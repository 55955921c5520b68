// The page's wiring: a disk file is read by the core compiled to
// WebAssembly, which gives the listing, the file names and the WAV bytes
// exactly as the command line has them; this shows them, and saves single
// files or a ZIP of them all.
// What the core's tonerip_load answers.
const WEB_LISTED = 0;
const WEB_UNDECODABLE = 2;

// The numbers tonerip_tone_fields writes, in its order.
const FIELDS = ['group', 'position', 'subtone', 'rate', 'bank', 'start', 'end', 'loop', 'top', 'count',
	'key', 'mode'];
const TONE_SLOTS = 32;
const WAV_HEADER_BYTES = 44;
const POINT_DIGITS = 6; // the listing's %06ld
// Record byte 25: how the sampler plays the loop.
const LOOP_MODES = ['forward', 'alternate', 'one-shot', 'reverse'];
const LOOP_FORWARD = 0;
const LOOP_ALTERNATE = 1;

const $ = (id) => document.getElementById(id);
let core = null;
let disk = null; // { fileName, tones: [...] }

// Names are bytes: each stands for the character of its value, so
// that a name goes back to its bytes unchanged (ZIP entries).
function bytesToText(bytes) {
	let text = '';
	for (let i = 0; i < bytes.length; i += 4096)
		text += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
	return text;
}

function textToBytes(text) {
	return Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xFF);
}

function coreText(pointer) {
	const heap = core.HEAPU8;
	let end = pointer;
	while (heap[end] !== 0)
		end++;
	return bytesToText(heap.subarray(pointer, end));
}

// The line tonerip -l writes to standard error for damaged sectors
// outside the kind, the name and the directory; empty for none.
function diskWarning(fileName) {
	const warning = coreText(core._tonerip_disk_warning());
	return warning === '' ? '' : `tonerip: ${fileName}: ${warning}`;
}

function showAlert(text) {
	$('alert').textContent = text;
}

// The bytes of a tone's WAV file from the core, or the reason why not.
function renderTone(slot, raw, loopAndKey) {
	const at = core._tonerip_render(slot, raw ? 1 : 0, loopAndKey ? 1 : 0);
	if (at === 0)
		return { error: coreText(core._tonerip_text()) };
	return { bytes: core.HEAPU8.slice(at, at + core._tonerip_bytes_size()) };
}

function toneFields(slot) {
	const out = core._malloc(4 * FIELDS.length);
	const empty = core._tonerip_tone_fields(slot, out) !== 0;
	const values = core.HEAP32.slice(out / 4, out / 4 + FIELDS.length);
	core._free(out);
	if (empty)
		return null;
	const f = {};
	FIELDS.forEach((name, i) => { f[name] = values[i]; });
	return f;
}

function readTones() {
	const tones = [];
	for (let slot = 0; slot < TONE_SLOTS; slot++) {
		const f = toneFields(slot);
		if (f === null)
			continue;
		const tone = { slot, f, number: `${f.group}${f.position}`, name: coreText(core._tonerip_tone_name(slot)),
			unity: core._tonerip_unity_note(slot) };
		if (!f.subtone) {
			tone.firstName = coreText(core._tonerip_file_name(slot, 0));
			tone.secondName = coreText(core._tonerip_file_name(slot, 1));
			// What -x and -r say of its samples in damaged sectors.
			tone.warnings = [0, 1].map((raw) => coreText(core._tonerip_tone_warning(slot, raw)));
		}
		tones.push(tone);
	}
	return tones;
}

const point = (v) => String(v).padStart(POINT_DIGITS, '0');

// The texts of a used slot: the fields of its listing line and two more.
const TEXT_RATE = 3;
const TEXT_KEY = 10;
const TEXT_MODE = 11;
function toneTexts(t) {
	const f = t.f;
	return [t.number, t.name, f.subtone ? 'subtone' : 'origtone', f.rate === 15000 ? '15kHz' : '30kHz',
		f.bank ? 'B' : 'A', point(f.start), point(f.end), point(f.loop), String(f.top), String(f.count),
		keyText(f.key), LOOP_MODES[f.mode] || 'none'];
}

// The length of the span -x writes, in seconds.
function toneSeconds(t) {
	return ((t.f.spanEnd - t.f.spanStart) / t.f.rate).toFixed(2);
}

// One row per used slot.
function tableRow(t) {
	const cells = toneTexts(t);
	const row = document.createElement('tr');
	cells.forEach((text, i) => {
		const cell = document.createElement(i === 0 ? 'th' : 'td');
		if (i === 0)
			cell.scope = 'row';
		if (i === 1)
			cell.className = 'name';
		cell.textContent = text;
		row.append(cell);
	});
	return row;
}

// The span the command line exports: points held to the segments.
function span(t, n) {
	const start = Math.min(t.f.start, n);
	return { start, end: Math.max(start, Math.min(t.f.end, n)) };
}

// Whether the sampler goes round the tone's loop: its mode is one of
// the two looping ones.
const loops = (t) => t.f.mode === LOOP_FORWARD || t.f.mode === LOOP_ALTERNATE;

function save(name, parts, type) {
	const url = URL.createObjectURL(new Blob(parts, { type }));
	const link = document.createElement('a');
	link.href = url;
	link.download = name;
	document.body.append(link);
	link.click();
	link.remove();
	setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function wavSwitches() {
	return [$('raw').checked, $('loop-key').checked];
}

function saveTone(t) {
	const r = renderTone(t.slot, ...wavSwitches());
	if (r.error !== undefined) {
		showAlert(`tonerip: ${t.firstName}: ${r.error}`);
		return;
	}
	save(t.firstName, [r.bytes], 'audio/wav');
}

// The warning of the tone's samples for the current raw switch: with
// it, the segments past the end point are saved too, and may be the
// damaged ones.
function showToneWarning(t) {
	t.warning.textContent = t.warnings[$('raw').checked ? 1 : 0];
}

function waveItem(t) {
	const item = document.createElement('li');
	const title = document.createElement('h4');
	title.className = 'tone-title';
	title.textContent = `${t.number}  ${t.name}`;
	item.dataset.slot = String(t.slot);
	const texts = toneTexts(t);
	const about = document.createElement('p');
	about.className = 'tone-about';
	about.textContent = `Key ${texts[TEXT_KEY]}, ${texts[TEXT_MODE]}`;
	t.warning = document.createElement('p');
	t.warning.className = 'tone-warning warning';
	showToneWarning(t);
	item.append(title, about, t.warning);
	const whole = renderTone(t.slot, true, false);
	if (whole.error !== undefined) {
		const p = document.createElement('p');
		p.className = 'tone-error';
		p.textContent = `${t.firstName}: ${whole.error}`;
		item.append(p);
		return item;
	}
	const data = whole.bytes.subarray(WAV_HEADER_BYTES);
	t.samples = new Int16Array(data.buffer, data.byteOffset, data.length / 2);

	const canvas = document.createElement('canvas');
	canvas.setAttribute('role', 'img');
	const sp = span(t, t.samples.length);
	canvas.setAttribute('aria-label', `Waveform of tone ${t.number}: ${t.samples.length} samples, ` +
		`start ${sp.start}, loop ${t.f.loop}, end ${sp.end}`);
	item.append(canvas);
	t.canvas = canvas;

	const buttons = document.createElement('div');
	buttons.className = 'buttons';
	const playButton = document.createElement('button');
	playButton.type = 'button';
	playButton.className = 'play';
	playButton.dataset.tone = t.number;
	label(playButton, 'Play');
	playButton.addEventListener('click', () => play(t, playButton));
	const saveButton = document.createElement('button');
	saveButton.type = 'button';
	saveButton.className = 'save secondary';
	saveButton.textContent = `Download ${t.firstName}`;
	saveButton.addEventListener('click', () => saveTone(t));
	buttons.append(playButton, saveButton);
	item.append(buttons);
	return item;
}

// The names tonerip -x gives in an empty folder: the first name, or
// the second when an earlier tone took the first; a tone whose both
// names are taken is left out.
function zipEntries(tones, raw, loopAndKey) {
	const taken = new Set();
	const entries = [];
	for (const t of tones) {
		if (t.f.subtone)
			continue;
		const name = [t.firstName, t.secondName].find((n) => !taken.has(n));
		if (name === undefined)
			continue;
		taken.add(name);
		const r = renderTone(t.slot, raw, loopAndKey);
		if (r.error !== undefined)
			continue; // the command line writes no file for it either
		entries.push({ name: textToBytes(name), data: r.bytes });
	}
	return entries;
}

function saveAll() {
	const began = performance.now();
	const parts = storedZip(zipEntries(disk.tones, ...wavSwitches()));
	$('disk').dataset.zipMs = (performance.now() - began).toFixed(1);
	save(disk.fileName.replace(/\.[^.]*$/, '') + '.zip', parts, 'application/zip');
}

function clearDisk() {
	stopPlaying();
	clearKeys();
	disk = null;
	showAlert('');
	$('disk').hidden = true;
	$('disk-warning').textContent = '';
	$('tones').tBodies[0].replaceChildren();
	$('waves').replaceChildren();
	delete $('disk').dataset.shownMs;
	delete $('disk').dataset.zipMs;
}

function showDisk(fileName, began) {
	const tones = readTones();
	disk = { fileName, tones };
	$('disk-title').textContent = coreText(core._tonerip_disk_title());
	$('disk-warning').textContent = diskWarning(fileName);
	$('listing').textContent = coreText(core._tonerip_listing());
	$('tones').tBodies[0].replaceChildren(...tones.map(tableRow));
	const originals = tones.filter((t) => !t.f.subtone);
	$('waves').replaceChildren(...originals.map(waveItem));
	showKeyTones(originals);
	$('disk').hidden = false;
	for (const t of originals)
		if (t.canvas)
			drawWave(t.canvas, t);
	$('disk').dataset.shownMs = (performance.now() - began).toFixed(1);
}

// One file, or the files of one KryoFlux set, in the disk's own view; or
// the refusal that names it, with what the command line says of it.
function showInput(input, began) {
	clearDisk();
	const path = input.path;
	const status = loadInput(input);
	if (status === null) {
		showAlert(`tonerip: ${path}: too large to read here`);
		return;
	}
	if (status === WEB_UNDECODABLE) {
		showAlert(`${refusalText(path)}\ntonerip: ${path}: ${coreText(core._tonerip_text())}`);
		return;
	}
	if (status !== WEB_LISTED) {
		// What tonerip -l says of it: "Unknown disk", or the kind
		// alone when the directory is cut off; then its warning.
		showAlert([refusalText(path), coreText(core._tonerip_listing()).trimEnd(), diskWarning(path)].join('\n').trimEnd());
		return;
	}
	showDisk(baseName(path), began);
}

function redraw() {
	if (disk !== null)
		for (const t of disk.tones)
			if (t.canvas)
				drawWave(t.canvas, t);
}

function start(module) {
	core = module;
	listenForFiles();
	listenForKeyboard();
	$('download-all').addEventListener('click', saveAll);
	$('raw').addEventListener('change', () => {
		if (disk !== null)
			disk.tones.filter((t) => !t.f.subtone).forEach(showToneWarning);
	});
	let pending = 0;
	window.addEventListener('resize', () => {
		clearTimeout(pending);
		pending = setTimeout(redraw, 100);
	});
	document.body.dataset.ready = 'true';
}

if (typeof document !== 'undefined')
	createToneripModule().then(start, (e) => showAlert(`tonerip: ${e}`));

if (typeof module !== 'undefined')
	module.exports = {};
