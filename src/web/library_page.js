// Many files at once: the files picked or dropped (folders walked) go to
// a worker, which opens their ZIP archives, puts the loose files of a
// KryoFlux set together and reads each with the core, telling its
// progress as it goes; they are shown as one disk when they are one, or
// as the catalogue of a library.  "Download all" of a library is one ZIP
// with a folder per disk holding what tonerip -x writes for it, made in a
// worker too.

import { play, playingFrom, stopPlaying } from './audio.js';
import { showCatalogue, showProgress } from './catalogue.js';
import { $ } from './dom.js';
import { baseName, libraryDisks, makeCatalogue } from './library.js';
import { clearDisk, endWorker, nameRule, newWorker, openFile, readInWorker, save, showAlert, takeWorker } from './page.js';
import { storedZip } from './zip.js';
import { isZip } from './zip_reader.js';

let library = null; // the catalogue shown, or null

// A worker for one job of the library: each message from it to onData,
// its failure as an alert.
function libraryWorker(message, onData, transfer = []) {
	const job = newWorker();
	job.onmessage = (e) => {
		if (e.data.progress === undefined)
			endWorker();
		if (e.data.readError !== undefined)
			showAlert(`tonerip: ${e.data.readError}`);
		else
			onData(e.data);
	};
	job.onerror = (e) => {
		e.preventDefault();
		endWorker();
		showAlert(`tonerip: ${e.message || 'the files could not be read here'}`);
	};
	job.postMessage({ ...message, nameRule: nameRule() }, transfer);
}

function showLibrary(results, began) {
	$('library').dataset.readMs = (performance.now() - began).toFixed(1);
	library = makeCatalogue(results);
	// One disk alone, from an archive or a KryoFlux set, is shown as one.
	if (library.disks.length === 1 && library.refused.length === 0 && library.disks[0].otherPaths.length === 0) {
		openFromLibrary(library.disks[0], null, began, false);
		return;
	}
	showCatalogue(library, { open: (row, tone) => openFromLibrary(row, tone, performance.now(), true), play: playFromLibrary });
	$('library').dataset.catalogueMs = (performance.now() - began).toFixed(1);
}

// Where the catalogue was left when a disk of it was opened: its scroll
// place, given back with it.
let libraryScroll = null;

// A disk of the catalogue in its own view, at one of its tones; with
// back, the catalogue is put away until the view's back button or the
// browser's brings it back as it was.
function openFromLibrary(row, tone, began, back) {
	readInWorker({ input: row.disk.input }, baseName(row.path), began);
	if (back) {
		libraryScroll = window.scrollY;
		$('library').hidden = true;
		$('back').hidden = false;
		history.pushState({ tonerip: 'disk' }, '');
	}
	const shown = new MutationObserver(() => {
		if ($('disk').dataset.shownMs === undefined)
			return;
		shown.disconnect();
		const at = tone === null ? null : document.querySelector(`#waves li[data-slot="${tone.slot}"] button`);
		(at || $('disk-title')).scrollIntoView();
		if (at !== null)
			at.focus();
	});
	shown.observe($('disk'), { attributes: true, attributeFilter: ['data-shown-ms'] });
}

// The catalogue again, with its search and at its scroll place, the
// disk's view gone.
function backToLibrary() {
	if (library === null || libraryScroll === null)
		return;
	endWorker();
	clearDisk();
	$('back').hidden = true;
	$('library').hidden = false;
	window.scrollTo(0, libraryScroll);
	libraryScroll = null;
}

// A tone of the catalogue played where it is: its disk read again in a
// worker of its own for the tone's samples, played as the disk's view
// plays it.  Its button stops it again.
function playFromLibrary(row, tone, button) {
	if (playingFrom(button)) {
		stopPlaying();
		return;
	}
	const job = takeWorker();
	job.onmessage = (e) => {
		job.terminate();
		const t = e.data.tone;
		if (t.samples === undefined) {
			showAlert(`tonerip: ${row.path}: tone ${tone.number}: ${t.error || 'no samples to play'}`);
			return;
		}
		play(t, button);
	};
	job.postMessage({ input: row.disk.input, playSlot: tone.slot });
}

// "Download all" of the library: catalogue.tsv and a folder per disk,
// named after its file, each holding what tonerip -x FILE 11-48 writes,
// as tonerip -a writes them.
function saveLibrary() {
	const began = performance.now();
	libraryWorker({ exportLibrary: libraryDisks(library.disks), raw: $('raw').checked, loopAndKey: $('loop-key').checked }, (data) => {
		const parts = storedZip(data.members);
		$('library').dataset.zipMs = (performance.now() - began).toFixed(1);
		save('library.zip', parts, 'application/zip');
	});
}

// The catalogue's lines as tonerip -c writes them into a file.
function saveCatalogue() {
	libraryWorker({ catalogue: libraryDisks(library.disks) }, (data) => {
		save('catalogue.tsv', [data.catalogue], 'text/tab-separated-values');
	});
}

// The files of what was dropped, folders walked to the bottom, each with
// its path from the folder on.  The entries are taken at once: the drop's
// items are gone once its handler returns.
async function droppedFiles(items) {
	const entries = Array.from(items, (item) => item.webkitGetAsEntry()).filter((e) => e !== null);
	const files = [];
	const walk = async (entry) => {
		if (entry.isFile) {
			const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
			files.push({ path: entry.fullPath.replace(/^\//, ''), file });
			return;
		}
		const reader = entry.createReader();
		for (;;) {
			const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
			if (batch.length === 0)
				break;
			for (const e of batch)
				await walk(e);
		}
	};
	for (const entry of entries)
		await walk(entry);
	return files;
}

// The given files ({ path, file } each): one file that is no ZIP archive
// in the disk's view as ever, anything else through the catalogue.
async function openGiven(given) {
	const began = performance.now();
	clearDisk();
	clearLibrary();
	if (given.length === 0)
		return;
	if (given.length === 1 && !isZip(new Uint8Array(await given[0].file.slice(0, 4).arrayBuffer()))) {
		openFile(given[0].file, given[0].path, began);
		return;
	}
	showProgress(0, given.length);
	libraryWorker({ library: given }, (data) => {
		if (data.progress !== undefined) {
			showProgress(...data.progress);
			return;
		}
		showProgress(1, 1);
		showLibrary(data.results, began);
	});
}

function clearLibrary() {
	library = null;
	libraryScroll = null;
	$('back').hidden = true;
	$('library').hidden = true;
	delete $('library').dataset.catalogueMs;
	delete $('library').dataset.readMs;
	delete $('library').dataset.zipMs;
}

const givenFiles = (list) => Array.from(list, (file) => ({ path: file.webkitRelativePath || file.name, file }));

export function listenForFiles() {
	for (const id of ['file', 'folder'])
		$(id).addEventListener('change', (e) => openGiven(givenFiles(e.target.files)));
	$('download-library').addEventListener('click', saveLibrary);
	$('download-catalogue').addEventListener('click', saveCatalogue);
	$('back').addEventListener('click', () => history.back());
	window.addEventListener('popstate', backToLibrary);
	document.addEventListener('dragover', (e) => {
		e.preventDefault();
		document.body.classList.add('dragging');
	});
	document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
	document.addEventListener('drop', async (e) => {
		e.preventDefault();
		document.body.classList.remove('dragging');
		const items = e.dataTransfer.items;
		const files = items && items.length > 0 && items[0].webkitGetAsEntry ? await droppedFiles(items)
			: givenFiles(e.dataTransfer.files);
		openGiven(files);
	});
}
