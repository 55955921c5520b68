// The worker's part of a library: the files given at once, their ZIP
// archives opened and their KryoFlux sets put together, read by the core
// one after the other for the catalogue; and the WAV files of every disk
// of the catalogue for "Download all".  Each disk is loaded into the one
// core of the worker in turn, its memory used again for the next.

import { baseName, libraryInputs, markSameDisks } from './library.js';
import { coreBytes, coreDisk, coreText, renderTone, withCoreText } from './worker.js';
import { expandArchives } from './zip_reader.js';

// How many inputs are read between two reports of progress.
const PROGRESS_EVERY = 8;

// The bytes of the files given, read all at once: the browser reads them
// side by side far faster than one after the other.
async function givenBytes(given) {
	const buffers = await Promise.all(given.map((g) => g.file.arrayBuffer()));
	return given.map((g, i) => ({ path: g.path, bytes: new Uint8Array(buffers[i]) }));
}

// The name of the KryoFlux set a file belongs to, by its name and bytes as
// the core tells them; null for a file of no set, read by what it holds.
function streamSetName(core, file) {
	const bytes = file.bytes;
	const at = core._malloc(Math.max(1, bytes.length));
	core.HEAPU8.set(bytes, at);
	const set = withCoreText(core, baseName(file.path), (name) => coreText(core, core._tonerip_stream_set_name(name, at, bytes.length)));
	core._free(at);
	return set === '' ? null : set;
}

// The name of the KryoFlux set that a file's name alone would put it in,
// whatever it holds; null for a name of no set.
function setOfName(core, file) {
	const set = withCoreText(core, baseName(file.path), (name) => coreText(core, core._tonerip_stream_set_named(name)));
	return set === '' ? null : set;
}

// Loads an input (one file, or the files of a KryoFlux set) into the
// core, shown as name, its tones' file names by the core's name rule
// rule (page.js, nameRule); returns the core's description of its disk.
export function loadInput(core, input, name, rule) {
	if (input.set)
		return loadStreamSet(core, input, name, rule);
	const bytes = input.files[0].bytes;
	// Making room may grow the core's memory, which detaches every view
	// of it taken before: the heap is asked for only afterwards.
	const at = core._tonerip_file_buffer(bytes.length);
	core.HEAPU8.set(bytes, at);
	return coreDisk(core, withCoreText(core, name, (n) => core._tonerip_load(n, rule)));
}

// The files of a set handed to the core, each at its place by its name,
// and decoded as one disk.
function loadStreamSet(core, input, name, w) {
	for (const f of input.files) {
		const at = withCoreText(core, baseName(f.path), (n) => core._tonerip_stream_file_buffer(n, f.bytes.length));
		if (at !== 0)
			core.HEAPU8.set(f.bytes.subarray(0, core._tonerip_bytes_size()), at);
	}
	return coreDisk(core, withCoreText(core, name, (at) => core._tonerip_load_stream_set(at, w)));
}

// One input read for the catalogue: { path, disk } or { path, reason }.
// A sampler disk whose directory is cut off is a disk, as tonerip -l
// lists it: its kind, no name and no tones.
function catalogueEntry(core, input) {
	const d = loadInput(core, input, baseName(input.path), 0);
	if (!d.decoded)
		return { path: input.path, reason: d.reason };
	if (!d.sampler)
		return { path: input.path, reason: d.damage };
	return { path: input.path, disk: { input, image: coreBytes(core, core._tonerip_image()),
		kind: d.kind, name: d.name, damage: d.damage, tones: d.tones } };
}

// The catalogue's results for the files given, those of the same disk
// marked; progress(done, total) is told as it goes.
async function readLibrary(core, given, progress) {
	const expanded = await expandArchives(await givenBytes(given));
	const inputs = libraryInputs(expanded.files, (file) => streamSetName(core, file), (file) => setOfName(core, file));
	const results = expanded.refused.map((r) => ({ path: r.path, reason: r.reason }));
	inputs.forEach((input, i) => {
		if (i % PROGRESS_EVERY === 0)
			progress(i, inputs.length);
		results.push(catalogueEntry(core, input));
	});
	markSameDisks(results);
	return results;
}

// The folders of "Download all" for the disks given under the paths, in
// order, as the core names them for tonerip -a: each path's folder name,
// made unique.
function libraryFolders(core, paths, rule) {
	const names = new TextEncoder().encode(paths.map((p) => `${p}\0`).join(''));
	const at = core._malloc(Math.max(1, names.length));
	core.HEAPU8.set(names, at);
	const folders = JSON.parse(coreText(core, core._tonerip_disk_folders(at, names.length, rule)));
	core._free(at);
	return folders;
}

// The members of "Download all" for the disks ({ input, path } each): in
// each disk's folder, the files tonerip -x FILE 11-48 writes with the
// switches, under the names the core gives.
function libraryMembers(core, disks, raw, loopAndKey, rule) {
	const members = [];
	const folders = libraryFolders(core, disks.map((d) => d.path), rule);
	for (const [i, { input }] of disks.entries()) {
		const folder = folders[i];
		const d = loadInput(core, input, baseName(input.path), rule);
		if (!d.listed)
			continue;
		const prefix = new TextEncoder().encode(`${folder}/`);
		const asciiFolder = prefix.every((b) => b < 0x80);
		for (const t of d.tones) {
			if (t.f.subtone || !t.plans[raw ? 1 : 0].written)
				continue; // tonerip -x writes no file for it either
			const fileName = t.file.bytes;
			const utf8 = t.file.utf8 || !asciiFolder;
			const wav = renderTone(core, t, raw, loopAndKey);
			const name = new Uint8Array(prefix.length + fileName.length);
			name.set(prefix);
			name.set(fileName, prefix.length);
			members.push({ name, utf8, data: wav.bytes });
		}
		// Beside the files of a damaged disk, what tonerip says of it, as
		// the disk's own view saves it.
		const report = d.reports.texts[raw ? 1 : 0];
		if (report.length > 0) {
			const name = new Uint8Array(prefix.length + d.reports.name.length);
			name.set(prefix);
			name.set(d.reports.name, prefix.length);
			members.push({ name, utf8: !asciiFolder, data: report });
		}
	}
	return members;
}

// What the page asks of a library, answered: { results } with { progress }
// messages before, or { members }.
export async function libraryMessage(core, m) {
	if (m.library !== undefined) {
		const results = await readLibrary(core, m.library, (done, total) => self.postMessage({ progress: [done, total] }));
		// The files' bytes go back to the page without a copy: the page
		// hands them to the next worker when a disk is opened or saved.
		const buffers = new Set(results.flatMap((r) => (r.disk === undefined ? [] : r.disk.input.files.map((f) => f.bytes.buffer))));
		self.postMessage({ results }, [...buffers]);
		return;
	}
	const members = libraryMembers(core, m.exportLibrary, m.raw, m.loopAndKey, m.nameRule);
	self.postMessage({ members }, members.map((x) => x.data.buffer));
}
