// The page's wiring: a disk file is read by the core, compiled to
// WebAssembly, in a worker of its own; the core gives the listing, the
// names, the loop and the WAV bytes exactly as the command line has them,
// and this shows them, plays them and saves single files or a ZIP of all.

import { label, play, stopPlaying } from './audio.js';
import { $ } from './dom.js';
import { drawWave } from './draw.js';
import { clearKeys, fitScreenKeys, listenForKeyboard, showKeyTones } from './keys_page.js';
import { refusalText } from './library.js';
import { closeToneView, listenForToneView, openToneView, redrawToneView } from './wave_view.js';
import { storedZip } from './zip.js';

let workerUrl = null; // the worker's script: the core and worker.js
let worker = null;    // the one reading the file picked last
let spare = null;     // a worker started ahead, its core made, for the next job
let disk = null;      // { fileName, tones: [...], samplesAt }

// Whether the browser runs on Windows, whose rule for file names the
// command line follows there.
export function onWindows() {
	return /^win/i.test(browserPlatform());
}

function browserPlatform() {
	const data = navigator.userAgentData;
	return data && data.platform ? data.platform : navigator.platform || '';
}

// The core's rule for the names of the files saved (its NameRule): that
// of Windows there; on macOS, whose folders ignore case as Windows's do,
// names that differ only in case are one; elsewhere POSIX's.
const NAMES_POSIX = 0;
const NAMES_WINDOWS = 1;
const NAMES_CASE_BLIND = 2;
export function nameRule() {
	if (onWindows())
		return NAMES_WINDOWS;
	return /^mac/i.test(browserPlatform()) ? NAMES_CASE_BLIND : NAMES_POSIX;
}

// A file name from the core as text, for the download attribute: bytes
// that are not UTF-8 (the POSIX rule keeps them) become U+FFFD there.
const fileNameText = (t) => new TextDecoder().decode(t.file.bytes);

export function showAlert(text) {
	$('alert').textContent = text;
}

// The cells of a used slot's row: the fields of its listing line, as the
// core shows them, its key and its loop mode.
function toneTexts(t) {
	return [...t.texts, t.keyText, t.mode];
}

// One row per used slot.
function tableRow(t) {
	const cells = toneTexts(t);
	const names = Array.from($('tones').tHead.rows[0].cells, (c) => c.textContent);
	const row = document.createElement('tr');
	cells.forEach((text, i) => {
		const cell = document.createElement(i === 0 ? 'th' : 'td');
		cell.dataset.label = names[i];
		if (i === 0)
			cell.scope = 'row';
		if (i === 1)
			cell.className = 'name';
		cell.textContent = text;
		row.append(cell);
	});
	return row;
}

export function save(name, parts, type) {
	const url = URL.createObjectURL(new Blob(parts, { type }));
	const link = document.createElement('a');
	link.href = url;
	link.download = name;
	document.body.append(link);
	link.click();
	link.remove();
	setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The tone's WAV file for the page's switches: its bytes, or the reason
// why there are none.
function toneWav(t) {
	const [raw, loopAndKey] = [$('raw').checked, $('loop-key').checked];
	return t.wavs.find((w) => w.raw === raw && w.loopAndKey === loopAndKey);
}

// What the core's plan of an export does with the tone for the page's
// raw switch.
const tonePlan = (t) => t.plans[$('raw').checked ? 1 : 0];

function saveTone(t) {
	const plan = tonePlan(t);
	if (!plan.written) {
		showAlert(plan.reasonLine);
		return;
	}
	save(fileNameText(t), [toneWav(t).bytes], 'audio/wav');
}

// The warning of the tone's samples for the current raw switch: with
// it, the segments past the end point are saved too, and may be the
// damaged ones.  A damaged tone's card is marked, and one of which
// nothing could be read offers no file, as tonerip -x writes none.
function showToneWarning(t) {
	const plan = tonePlan(t);
	t.warning.textContent = plan.warning;
	t.item.classList.toggle('damaged', plan.warning !== '');
	t.mark.hidden = plan.warning === '';
	t.mark.textContent = plan.written ? 'Damaged' : 'Damaged: not written';
	if (t.saveButton)
		t.saveButton.hidden = !plan.written;
}

function waveButtons(t) {
	const buttons = document.createElement('div');
	buttons.className = 'buttons';
	const playButton = document.createElement('button');
	playButton.type = 'button';
	playButton.className = 'play';
	playButton.dataset.tone = t.number;
	label(playButton, 'Play');
	playButton.addEventListener('click', () => play(t, playButton));
	const viewButton = document.createElement('button');
	viewButton.type = 'button';
	viewButton.className = 'view secondary';
	viewButton.dataset.tone = t.number;
	viewButton.textContent = 'Large view and loop';
	viewButton.setAttribute('aria-label', `Large view and loop of tone ${t.number}`);
	viewButton.addEventListener('click', () => openToneView(t));
	buttons.append(playButton, viewButton);
	// A tone whose both names earlier tones took is not saved, as
	// tonerip -x passes it over.
	if (t.file.bytes.length > 0) {
		const saveButton = document.createElement('button');
		saveButton.type = 'button';
		saveButton.className = 'save secondary';
		saveButton.textContent = `Download ${fileNameText(t)}`;
		saveButton.addEventListener('click', () => saveTone(t));
		buttons.append(saveButton);
		t.saveButton = saveButton;
		saveButton.hidden = !tonePlan(t).written;
	}
	return buttons;
}

function waveItem(t) {
	const item = document.createElement('li');
	const title = document.createElement('h4');
	title.className = 'tone-title';
	title.textContent = `${t.number}  ${t.name}`;
	item.dataset.slot = String(t.slot);
	const about = document.createElement('p');
	about.className = 'tone-about';
	about.textContent = `Key ${t.keyText}, ${t.mode}`;
	t.item = item;
	t.mark = document.createElement('p');
	t.mark.className = 'damage-mark';
	t.warning = document.createElement('p');
	t.warning.className = 'tone-warning warning';
	showToneWarning(t);
	item.append(title, t.mark, about, t.warning);
	const whole = t.wavs.find((w) => w.raw && !w.loopAndKey);
	if (whole.error !== undefined) {
		const p = document.createElement('p');
		p.className = 'tone-error';
		p.textContent = `${fileNameText(t)}: ${whole.error}`;
		item.append(p);
		return item;
	}
	const data = whole.bytes.subarray(disk.samplesAt);
	t.samples = new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));

	const canvas = document.createElement('canvas');
	canvas.setAttribute('role', 'img');
	canvas.setAttribute('aria-label', `Waveform of tone ${t.number}: ${t.samples.length} samples, ` +
		`start ${t.f.spanStart}, loop ${t.f.loop}, end ${t.f.spanEnd}`);
	canvas.addEventListener('click', () => openToneView(t));
	item.append(canvas);
	t.canvas = canvas;
	item.append(waveButtons(t));
	return item;
}

// The members tonerip -x writes into an empty folder, under the names
// the core gave: the tones its plan writes; and beside them for a
// damaged disk its report, what tonerip says of it.
function zipMembers(tones, reports) {
	const members = tones.filter((t) => !t.f.subtone && tonePlan(t).written)
		.map((t) => ({ name: t.file.bytes, utf8: t.file.utf8, data: toneWav(t).bytes }));
	const report = reports.texts[$('raw').checked ? 1 : 0];
	if (report.length > 0)
		members.push({ name: reports.name, utf8: false, data: report });
	return members;
}

function saveAll() {
	const began = performance.now();
	const parts = storedZip(zipMembers(disk.tones, disk.reports));
	$('disk').dataset.zipMs = (performance.now() - began).toFixed(1);
	save(disk.fileName.replace(/\.[^.]*$/, '') + '.zip', parts, 'application/zip');
}

export function clearDisk() {
	stopPlaying();
	clearKeys();
	disk = null;
	showAlert('');
	$('disk').hidden = true;
	$('disk-warning').textContent = '';
	$('tones').tBodies[0].replaceChildren();
	$('waves').replaceChildren();
	closeToneView();
	delete $('disk').dataset.shownMs;
	delete $('disk').dataset.zipMs;
}

function showDisk(fileName, read, began) {
	const tones = read.tones;
	disk = { fileName, tones, samplesAt: read.samplesAt, reports: read.reports };
	$('disk-title').textContent = read.title;
	$('disk-warning').textContent = read.damageLine;
	$('listing').textContent = read.listing;
	$('tones').tBodies[0].replaceChildren(...tones.map(tableRow));
	const originals = tones.filter((t) => !t.f.subtone);
	$('waves').replaceChildren(...originals.map(waveItem));
	// A disk without tones says so, and offers nothing to save.
	$('no-tones').textContent = read.noTones;
	$('download-all').hidden = read.noTones !== '';
	$('waves-title').hidden = read.noTones !== '';
	showKeyTones(originals);
	$('disk').hidden = false;
	redraw();
	$('disk').dataset.shownMs = (performance.now() - began).toFixed(1);
}

// What the worker found in the file, shown; a file that is no disk
// named, with what the page reads and what the command line says of it.
function showRead(name, read, began) {
	if (read.readError !== undefined) {
		showAlert(`tonerip: ${name}: ${read.readError}`);
	} else if (read.lone !== undefined) {
		showAlert(read.lone);
	} else if (!read.decoded) {
		// What to do about it first, where the core knows; then the
		// command line's words.
		showAlert(`${read.advice === '' ? refusalText(name) : `${name}: ${read.advice}`}\n${read.reasonLine}`);
	} else if (!read.listed) {
		// What tonerip -l says of it: "Unknown disk" after the refusal,
		// or the kind alone of a sampler disk whose directory is cut
		// off; then its warning.
		const lines = [read.listing.trimEnd(), read.damageLine];
		showAlert((read.sampler ? lines : [refusalText(name), ...lines]).join('\n').trimEnd());
	} else {
		showDisk(name, read, began);
	}
}

export function endWorker() {
	if (worker !== null)
		worker.terminate();
	worker = null;
}

// A worker of the core's for one job, which ends the one before.
export function newWorker() {
	endWorker();
	worker = takeWorker();
	return worker;
}

// A worker whose core is made or being made, for a job of its own;
// another is started at once for the job after, so that no job waits for
// a core.
export function takeWorker() {
	const taken = spare || new Worker(workerUrl);
	spare = new Worker(workerUrl);
	return taken;
}

// Reads one file in a worker of its own, and shows it as named.
export function openFile(file, name = file.name, began = performance.now()) {
	readInWorker({ file }, name, began);
}

// Reads what the message gives (a file, or an input of the library: the
// bytes of a file or of a KryoFlux set's files) in a worker of its own,
// and shows it as named.
export function readInWorker(message, name, began) {
	clearDisk();
	const reading = newWorker();
	reading.onmessage = (e) => {
		endWorker();
		showRead(name, e.data, began);
	};
	reading.onerror = (e) => {
		e.preventDefault();
		endWorker();
		showAlert(`tonerip: ${name}: ${e.message || 'the file could not be read here'}`);
	};
	reading.postMessage({ ...message, name, nameRule: nameRule() });
}

function redraw() {
	if (disk !== null)
		for (const t of disk.tones)
			if (t.canvas)
				drawWave(t.canvas, t);
	fitScreenKeys();
	redrawToneView();
}

// Wires the page up, the library's files by listenForFiles.
export function start(listenForFiles) {
	workerUrl = URL.createObjectURL(new Blob([$('core-worker').textContent], { type: 'text/javascript' }));
	spare = new Worker(workerUrl);
	listenForFiles();
	listenForKeyboard();
	listenForToneView();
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
