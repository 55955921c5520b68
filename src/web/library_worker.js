// The worker's part of a library: the files given at once, their ZIP
// archives opened and their KryoFlux sets put together, read by the core
// one after the other for the catalogue; and the WAV files of every disk
// of the catalogue for "Download all".  Each disk is loaded into the one
// core of the worker in turn, its memory used again for the next.

import { CATALOGUE_HEAD_BYTES } from './core_formats.js';
import { baseName, libraryInputs, markSameDisks, sameBytes } from './library.js';
import { coreBytes, coreDisk, coreText, renderTone, withCoreBytes, withCoreText } from './worker.js';
import { expandArchives, isZip } from './zip_reader.js';

// How many inputs are read between two reports of progress.
const PROGRESS_EVERY = 8;

// The files given as the catalogue needs them, read all at once: the
// browser reads them side by side far faster than one after the other.
// Of a raw image that is no archive and no member of a KryoFlux set only
// its head is read (head true, the File kept to read the rest when its
// disk is opened, played or saved); of any other file all.
async function givenBytes(core, given) {
	const heads = await Promise.all(given.map((g) => g.file.slice(0, CATALOGUE_HEAD_BYTES).arrayBuffer()));
	return Promise.all(given.map(async (g, i) => {
		const bytes = new Uint8Array(heads[i]);
		if (g.file.size <= bytes.length)
			return { path: g.path, bytes };
		if (!isZip(bytes) && catalogueHead(core, g.path, bytes) !== 0)
			return { path: g.path, bytes, head: true, file: g.file };
		return { path: g.path, bytes: new Uint8Array(await g.file.arrayBuffer()) };
	}));
}

// How many bytes the catalogue needs of the file at path that begins with
// bytes: the core's answer, 0 for all of it.
function catalogueHead(core, path, bytes) {
	return withCoreBytes(core, bytes, (at, size) => withCoreText(core, baseName(path), (name) => core._tonerip_catalogue_head(name, at, size)));
}

// An input whose files are all there: those of which only the head was
// read, read whole.
export async function wholeInput(input) {
	if (!input.files.some((f) => f.head))
		return input;
	const files = await Promise.all(input.files.map(async (f) =>
		(f.head ? { path: f.path, bytes: new Uint8Array(await f.file.arrayBuffer()) } : f)));
	return { ...input, files };
}

// The name of the KryoFlux set a file belongs to, by its name and bytes as
// the core tells them (the streamSet of its description, loaded alone);
// null for a file of no set, read by what it holds.  Only a file named
// like one of a set is handed to the core for it.
function streamSetName(core, file) {
	if (file.head || setOfName(core, file) === null)
		return null;
	const d = loadInput(core, { files: [file] }, baseName(file.path), 0, true);
	return d.streamSet === undefined ? null : d.streamSet;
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
// With brief, for the catalogue, the description leaves out what only a
// disk's view shows or saves.
export function loadInput(core, input, name, rule, brief = false) {
	if (input.set)
		return loadStreamSet(core, input, name, rule);
	const bytes = input.files[0].bytes;
	// Making room may grow the core's memory, which detaches every view
	// of it taken before: the heap is asked for only afterwards.
	const at = core._tonerip_file_buffer(bytes.length);
	core.HEAPU8.set(bytes, at);
	const size = input.files[0].head ? input.files[0].file.size : bytes.length;
	return coreDisk(core, withCoreText(core, name, (n) => (brief ? core._tonerip_load_for_catalogue(n, size)
		: core._tonerip_load(n, rule))));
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

// The catalogue's view of a tone the core described.  Of an original
// tone, what tonerip -x 11-48 says of it: its warning, and whether it is
// not written for a reason it tells (one whose names were taken it
// passes over without a word).
function catalogueTone(t) {
	// The brief description gives its plan without -r; that of a
	// KryoFlux set, which is described in full, its plans.
	const plan = t.plan || (t.plans ? t.plans[0] : { written: true, reason: '', warning: '' });
	return { slot: t.slot, subtone: t.f.subtone, number: t.number, name: t.name, rate: t.rate,
		seconds: t.seconds, key: t.keyText, mode: t.mode, kind: t.kind, warning: plan.warning,
		unwritten: !plan.written && plan.reason !== '' };
}

// One input read for the catalogue: { path, disk } or { path, reason }.
// A sampler disk whose directory is cut off is a disk, as tonerip -l
// lists it: its kind, no name and no tones.  One file of a KryoFlux set
// alone is refused with the words that ask for the others (advice), as is
// a file of the core's advice.
async function catalogueEntry(core, input) {
	if (input.set && input.files.length === 1) {
		const lone = loadInput(core, { files: input.files }, baseName(input.files[0].path), 0, true);
		return { path: input.files[0].path, reason: '', advice: lone.lone };
	}
	let d = loadInput(core, input, baseName(input.path), 0, true);
	// A raw image cut off before its tones' waves end is read whole, for
	// what tonerip -x says of those it cannot write.
	if (d.decoded && input.files[0].head && input.files[0].file.size < d.reach)
		d = loadInput(core, await wholeInput(input), baseName(input.path), 0, true);
	if (!d.decoded)
		return { path: input.path, reason: d.reason, advice: d.advice };
	if (!d.sampler)
		return { path: input.path, reason: d.damage };
	return { path: input.path, archived: input.archived === true, disk: { input, key: d.key,
		kind: d.kind, name: d.name, damage: d.damage, tones: d.tones.map(catalogueTone) } };
}

// Whether two results' disks hold the same raw image, byte for byte,
// their inputs read whole: asked only of those of one fingerprint, so
// only their files are read whole and their images copied out of the
// core.
function sameImage(core, a, b) {
	const image = (r) => {
		loadInput(core, r.whole, baseName(r.path), 0, true);
		return coreBytes(core, core._tonerip_image());
	};
	return sameBytes(image(a), image(b));
}

// The catalogue's results for the files given, those of the same disk
// marked; progress(done, total) is told as it goes.  A file that came out
// of an archive is marked archived.
async function readLibrary(core, given, progress) {
	const expanded = await expandArchives(await givenBytes(core, given));
	const loose = new Set(given.map((g) => g.path));
	const inputs = libraryInputs(expanded.files, (file) => streamSetName(core, file), (file) => setOfName(core, file));
	for (const input of inputs)
		input.archived = !input.files.every((f) => loose.has(f.path));
	const results = expanded.refused.map((r) => ({ path: r.path, reason: r.reason }));
	for (const [i, input] of inputs.entries()) {
		if (i % PROGRESS_EVERY === 0)
			progress(i, inputs.length);
		results.push(await catalogueEntry(core, input));
	}
	// The disks that may be the same, by their fingerprint, read whole.
	const keys = new Map();
	for (const r of results)
		if (r.disk !== undefined)
			keys.set(r.disk.key, (keys.get(r.disk.key) || 0) + 1);
	for (const r of results)
		if (r.disk !== undefined && keys.get(r.disk.key) > 1)
			r.whole = await wholeInput(r.disk.input);
	markSameDisks(results, (a, b) => sameImage(core, a, b));
	for (const r of results)
		delete r.whole;
	return results;
}

// The disks of the catalogue ({ input, paths } each) in the order of
// tonerip -c and -a, as the core orders them, each { input, path,
// otherPaths, folder }: at the first of its paths in that order, the
// others after it in that order, with its folder in "Download all" as the
// core names it for tonerip -a.
function libraryOrder(core, disks, rule) {
	const given = new TextEncoder().encode(disks.map((d) => d.paths.map((p) => `${p}\0`).join('') + '\0').join(''));
	const order = withCoreBytes(core, given, (at, size) => JSON.parse(coreText(core, core._tonerip_library_order(at, size, rule))));
	return order.map(({ disk, paths, folder }) => {
		const [path, ...otherPaths] = paths.map((i) => disks[disk].paths[i]);
		return { input: disks[disk].input, path, otherPaths, folder };
	});
}

// The core's lines of catalogue.tsv for the places given ([] for the
// header), of the disk loaded.
function catalogueLines(core, places) {
	const bytes = new TextEncoder().encode(places.map((p) => `${p}\0`).join(''));
	return withCoreBytes(core, bytes, (at, size) => coreBytes(core, core._tonerip_catalogue_lines(at, size)));
}

// catalogue.tsv of the disks ({ input, path, otherPaths, folder } each,
// in the order of tonerip -c: libraryOrder), byte for byte what
// tonerip -c writes of them into a file, each read whole.
async function catalogueFile(core, disks, rule) {
	const parts = [catalogueLines(core, [])];
	for (const { input, path, otherPaths, folder } of disks) {
		loadInput(core, await wholeInput(input), baseName(input.path), rule);
		parts.push(catalogueLines(core, [path, folder, ...otherPaths]));
	}
	const file = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
	parts.reduce((at, p) => (file.set(p, at), at + p.length), 0);
	return file;
}

// The members of "Download all" for the disks ({ input, path, otherPaths,
// folder } each, in the order of tonerip -a: libraryOrder): catalogue.tsv,
// then each disk's folder, even of a disk with no tones (as tonerip -a
// makes it), holding the files tonerip -x FILE 11-48 writes with the
// switches, under the names the core gives.
async function libraryMembers(core, disks, raw, loopAndKey, rule) {
	const members = [{ name: new TextEncoder().encode('catalogue.tsv'), utf8: false, data: await catalogueFile(core, disks, rule) }];
	for (const { input, folder } of disks) {
		const d = loadInput(core, await wholeInput(input), baseName(input.path), rule);
		const prefix = new TextEncoder().encode(`${folder}/`);
		members.push({ name: prefix, utf8: !prefix.every((b) => b < 0x80), data: new Uint8Array(0) });
		if (!d.listed)
			continue;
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
// messages before, or of the catalogue's disks ({ input, paths } each, in
// any order) { catalogue } or { members }.
export async function libraryMessage(core, m) {
	if (m.library !== undefined) {
		const results = await readLibrary(core, m.library, (done, total) => self.postMessage({ progress: [done, total] }));
		// The files' bytes go back to the page without a copy: the page
		// hands them to the next worker when a disk is opened or saved.
		const buffers = new Set(results.flatMap((r) => (r.disk === undefined ? [] : r.disk.input.files.map((f) => f.bytes.buffer))));
		self.postMessage({ results }, [...buffers]);
		return;
	}
	if (m.catalogue !== undefined) {
		const catalogue = await catalogueFile(core, libraryOrder(core, m.catalogue, m.nameRule), m.nameRule);
		self.postMessage({ catalogue }, [catalogue.buffer]);
		return;
	}
	const members = await libraryMembers(core, libraryOrder(core, m.exportLibrary, m.nameRule), m.raw, m.loopAndKey, m.nameRule);
	self.postMessage({ members }, members.map((x) => x.data.buffer));
}
