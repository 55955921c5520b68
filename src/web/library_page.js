// Many files at once: the files picked or dropped (folders walked, ZIP
// archives opened, the loose files of a KryoFlux set put together) are
// read by the core one after the other, in slices that leave the page
// free to draw its progress bar, and shown as one disk when they are one,
// or as the catalogue of a library.  "Download all" of a library is one
// ZIP with a folder per disk holding what tonerip -x writes for it.

// How long a slice of the reading may hold the page before it lets it
// draw and answer the user again.
const SLICE_MS = 30;
let library = null; // the catalogue shown, or null

const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 0));

// The name of the KryoFlux set a file name belongs to, as the core reads
// such names; null for a file of no set, or a core that reads no sets.
function streamSetOf(name) {
	if (typeof core._tonerip_stream_set_name !== 'function')
		return null;
	const set = withCoreText(name, (at) => coreText(core._tonerip_stream_set_name(at)));
	return set === '' ? null : set;
}

// Calls use with a copy of text, as the bytes of its UTF-8 and a NUL, in
// the core's memory.
function withCoreText(text, use) {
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

// Hands an input's bytes (one file, or the files of a KryoFlux set) to the
// core; returns what tonerip_load answers, or null when there is no room.
function loadInput(input) {
	if (input.files.length > 1 || streamSetOf(baseName(input.files[0].path)) !== null)
		return loadStreamSet(input);
	const bytes = input.files[0].bytes;
	const at = core._malloc(Math.max(1, bytes.length));
	if (at === 0)
		return null;
	core.HEAPU8.set(bytes, at);
	const status = core._tonerip_load(at, bytes.length);
	core._free(at);
	return status;
}

// The files of a set, each with its name, for the core to order and
// decode as one disk.
function loadStreamSet(input) {
	const files = input.files;
	const table = core._malloc(12 * files.length);
	const held = [];
	try {
		files.forEach((f, i) => {
			const name = new TextEncoder().encode(baseName(f.path));
			const at = core._malloc(name.length + 1 + Math.max(1, f.bytes.length));
			held.push(at);
			core.HEAPU8.set(name, at);
			core.HEAPU8[at + name.length] = 0;
			core.HEAPU8.set(f.bytes, at + name.length + 1);
			core.HEAP32[table / 4 + 3 * i] = at;
			core.HEAP32[table / 4 + 3 * i + 1] = at + name.length + 1;
			core.HEAP32[table / 4 + 3 * i + 2] = f.bytes.length;
		});
		return core._tonerip_load_stream_set(table, files.length);
	} finally {
		held.forEach((at) => core._free(at));
		core._free(table);
	}
}

// What the catalogue keeps of the disk the core has loaded.
function catalogueDisk(input) {
	const image = core.HEAPU8.slice(core._tonerip_image(), core._tonerip_image() + core._tonerip_image_size());
	const tones = readTones().map((t) => {
		const cells = toneTexts(t);
		return { number: t.number, name: t.name, rate: cells[TEXT_RATE], seconds: toneSeconds(t), key: cells[TEXT_KEY],
			mode: cells[TEXT_MODE], slot: t.slot };
	});
	return { input, image, kind: coreText(core._tonerip_disk_kind()), name: coreText(core._tonerip_disk_name()),
		damage: coreText(core._tonerip_disk_warning()), tones };
}

// One input read for the catalogue: { path, disk } or { path, reason }.
function catalogueEntry(input) {
	const status = loadInput(input);
	if (status === null)
		return { path: input.path, reason: 'too large to read here' };
	if (status === WEB_UNDECODABLE)
		return { path: input.path, reason: coreText(core._tonerip_text()) };
	if (status !== WEB_LISTED)
		return { path: input.path, reason: coreText(core._tonerip_disk_warning()) };
	return { path: input.path, disk: catalogueDisk(input) };
}

// Reads the inputs in slices, the progress bar moving, and shows the
// catalogue.
async function showLibrary(inputs, refused, began) {
	const results = refused.map((r) => ({ path: r.path, reason: r.reason }));
	let slice = performance.now();
	for (let i = 0; i < inputs.length; i++) {
		if (performance.now() - slice > SLICE_MS) {
			showProgress(i, inputs.length);
			await nextFrame();
			slice = performance.now();
		}
		results.push(catalogueEntry(inputs[i]));
	}
	showProgress(inputs.length, inputs.length);
	library = makeCatalogue(results);
	showCatalogue(library, openFromLibrary);
	$('library').dataset.catalogueMs = (performance.now() - began).toFixed(1);
}

// A disk of the catalogue in its own view, at one of its tones.
function openFromLibrary(row, tone) {
	showInput(row.disk.input, performance.now());
	const target = tone === null ? $('disk-title') : document.querySelector(`#waves li[data-slot="${tone.slot}"] button`);
	$('disk').scrollIntoView();
	if (target !== null)
		target.focus();
}

// "Download all" of the library: a folder per disk, named after its
// file, each holding what tonerip -x FILE 11-48 writes.
function saveLibrary() {
	const began = performance.now();
	const [raw, loopAndKey] = wavSwitches();
	const folders = diskFolders(library.disks);
	const members = [];
	library.disks.forEach((row, i) => {
		if (loadInput(row.disk.input) !== WEB_LISTED)
			return;
		const folder = new TextEncoder().encode(`${folders[i]}/`);
		const ascii = folder.every((b) => b < 0x80);
		for (const m of zipEntries(readTones(), raw, loopAndKey)) {
			const name = new Uint8Array(folder.length + m.name.length);
			name.set(folder);
			name.set(m.name, folder.length);
			members.push({ ...m, name, utf8: m.utf8 || !ascii });
		}
	});
	$('library').dataset.zipMs = (performance.now() - began).toFixed(1);
	save('library.zip', storedZip(members), 'application/zip');
}

// The files of a folder dropped on the page, walked to the bottom, each
// with its path from the folder on.
async function droppedFiles(items) {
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
	const entries = Array.from(items, (item) => item.webkitGetAsEntry?.()).filter((e) => e);
	for (const entry of entries)
		await walk(entry);
	return files;
}

// The given files ({ path, file } each) as one disk or as a library.
async function openGiven(given) {
	const began = performance.now();
	clearDisk();
	clearLibrary();
	if (given.length === 0)
		return;
	const files = [];
	for (const g of given) {
		try {
			files.push({ path: g.path, bytes: new Uint8Array(await g.file.arrayBuffer()) });
		} catch (e) {
			showAlert(`tonerip: ${g.path}: ${e.message}`);
			return;
		}
	}
	const expanded = await expandArchives(files);
	const inputs = libraryInputs(expanded.files, streamSetOf);
	if (inputs.length === 1 && expanded.refused.length === 0 && !isZip(files[0].bytes)) {
		showInput(inputs[0], began);
		return;
	}
	await showLibrary(inputs, expanded.refused, began);
}

function clearLibrary() {
	library = null;
	$('library').hidden = true;
	delete $('library').dataset.catalogueMs;
	delete $('library').dataset.zipMs;
}

const givenFiles = (list) => Array.from(list, (file) => ({ path: file.webkitRelativePath || file.name, file }));

function listenForFiles() {
	for (const id of ['file', 'folder'])
		$(id).addEventListener('change', (e) => openGiven(givenFiles(e.target.files)));
	$('download-library').addEventListener('click', saveLibrary);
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

if (typeof module !== 'undefined')
	module.exports = {};
