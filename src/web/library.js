// A library of disks: the many files a user gives at once (a folder, ZIP
// archives, the loose files of KryoFlux sets) made into a catalogue: one
// row per disk, one row per tone of every disk, and apart from them the
// files that are no disk.  What a file holds, and which names belong to
// one KryoFlux set, the core says; here they are only put together,
// shown once where two files hold the same disk, and searched.

import { FORMATS_READ } from './core_formats.js';

// The words of a refusal: the page reads the core's formats and no other.
export function refusalText(path) {
	return `${path}: not a disk image of these samplers (${FORMATS_READ})`;
}

function folderOf(path) {
	const cut = path.lastIndexOf('/');
	return cut < 0 ? '' : path.slice(0, cut);
}

export function baseName(path) {
	return path.slice(path.lastIndexOf('/') + 1);
}

// The files made into the inputs of the catalogue, each { path, files }:
// a file alone, or the members of one KryoFlux set (set true).  setOf(f)
// is the core's answer for a file: the name of the set it belongs to, or
// null for a file of no set.  Members of a set are those in one folder
// with one set name, in whatever order they were given; the set stands
// where its first member was.  setByName(f) is the set that the file's
// name alone would put it in, or null: a file so named that holds no
// stream is the set's damaged file when the set is there, and joins it,
// as the command line reads the set of such a file.
export function libraryInputs(files, setOf, setByName = () => null) {
	const inputs = [];
	const sets = new Map();
	const damaged = []; // [input, key] of the files named like a set's that hold no stream
	for (const f of files) {
		const set = setOf(f);
		if (set === null) {
			const input = { path: f.path, files: [f] };
			inputs.push(input);
			const named = setByName(f);
			if (named !== null)
				damaged.push([input, `${folderOf(f.path)}\n${named}`]);
			continue;
		}
		const folder = folderOf(f.path);
		const key = `${folder}\n${set}`;
		if (!sets.has(key)) {
			const input = { path: folder === '' ? set : `${folder}/${set}`, files: [], set: true };
			sets.set(key, input);
			inputs.push(input);
		}
		sets.get(key).files.push(f);
	}
	for (const [input, key] of damaged) {
		if (!sets.has(key))
			continue;
		sets.get(key).files.push(...input.files);
		inputs.splice(inputs.indexOf(input), 1);
	}
	return inputs;
}

// A fingerprint of a disk's raw image: its length and a 32-bit FNV-1a
// hash of its 32-bit words, read four bytes at a time for speed, so that
// only images that agree in both are compared byte by byte.  The words'
// byte order is the machine's: the fingerprint is never kept or sent.
const FNV_OFFSET = 0x811C9DC5;
const FNV_PRIME = 0x01000193;
function imageKey(image) {
	const aligned = image.byteOffset % 4 === 0 ? image : image.slice();
	const words = new Uint32Array(aligned.buffer, aligned.byteOffset, aligned.length >>> 2);
	let h = FNV_OFFSET;
	for (let i = 0; i < words.length; i++)
		h = Math.imul(h ^ words[i], FNV_PRIME);
	for (let i = words.length * 4; i < aligned.length; i++)
		h = Math.imul(h ^ aligned[i], FNV_PRIME);
	return `${image.length}:${h >>> 0}`;
}

function sameBytes(a, b) {
	if (a.length !== b.length)
		return false;
	for (let i = 0; i < a.length; i++)
		if (a[i] !== b[i])
			return false;
	return true;
}

// Marks each result whose disk's raw image is the same bytes as that of
// an earlier one with sameAs, the index of the first; then lets go of
// the images, which the catalogue needs no more.  Results are { path,
// disk } for a disk ({ image, ... }) or { path, reason } for a file
// that is none.
export function markSameDisks(results) {
	const seen = new Map(); // imageKey: the indexes of the results of that key
	results.forEach((r, i) => {
		if (r.disk === undefined)
			return;
		const key = imageKey(r.disk.image);
		const earlier = seen.get(key) || [];
		const same = earlier.find((k) => sameBytes(results[k].disk.image, r.disk.image));
		if (same !== undefined)
			r.sameAs = same;
		earlier.push(i);
		seen.set(key, earlier);
	});
	for (const r of results)
		if (r.disk !== undefined)
			delete r.disk.image;
}

// The catalogue of what was read, marked by markSameDisks: each result
// { path, disk } for a disk ({ kind, name, damage, tones }) or { path,
// reason } for a file that is none (the core's reason, empty where the
// command line gives none).  Disks of the same raw image are one row, at
// the first path, with the others in otherPaths.  Returns { disks, tones,
// refused }; each tone row refers to its disk's row.
export function makeCatalogue(results) {
	const disks = [];
	const refused = [];
	const rows = new Map(); // index of a result: its row
	results.forEach((r, i) => {
		if (r.disk === undefined) {
			refused.push({ path: r.path, reason: r.reason, text: refusalText(r.path) });
		} else if (r.sameAs !== undefined) {
			rows.get(r.sameAs).otherPaths.push(r.path);
		} else {
			const row = { path: r.path, otherPaths: [], disk: r.disk };
			rows.set(i, row);
			disks.push(row);
		}
	});
	const tones = disks.flatMap((row) => row.disk.tones.map((tone) => ({ row, tone })));
	return { disks, tones, refused };
}

// The cells a disk row and a tone row show, as text: what the search
// looks in.
export function diskCells(row) {
	const d = row.disk;
	const tones = toneDamageText(d);
	return [row.path, d.kind, d.name, String(d.tones.length), [d.damage, tones].filter((x) => x !== '').join('; ')];
}

export function toneCells(t) {
	const x = t.tone;
	return [t.row.path, x.number, x.name, x.rate, x.seconds, x.key, x.mode];
}

// Whether every word of the query is found in one of the cells, without
// regard to case.
function matches(cells, words) {
	const text = cells.map((c) => c.toLowerCase());
	return words.every((w) => text.some((c) => c.includes(w)));
}

function queryWords(query) {
	return query.toLowerCase().split(/\s+/).filter((w) => w !== '');
}

// Whether a tone of the catalogue is damaged: tonerip -x warns of it.
export const toneDamaged = (t) => t.tone.warning !== '';

// The rows the query leaves: the tones whose own cells, disk path or
// disk name hold every word, and the disks that match it themselves or
// hold such a tone.  An empty query leaves all.  With damage "damaged"
// or "sound" only the tones that are (or are not) damaged are left, and
// only the disks that hold one of them.
export function filterCatalogue(catalogue, query, damage = 'all') {
	const words = queryWords(query);
	const kept = (t) => damage === 'all' || toneDamaged(t) === (damage === 'damaged');
	const tones = catalogue.tones.filter((t) => kept(t) && matches(toneCells(t).concat(t.row.disk.name), words));
	const holding = new Set(tones.map((t) => t.row));
	const disks = catalogue.disks.filter((row) => holding.has(row) ||
		(damage === 'all' && matches(diskCells(row).concat(row.otherPaths), words)));
	return { disks, tones };
}

// What a disk row says of its tones' damage: "2 of 7 tones damaged, 2
// not written"; empty when tonerip -x writes every tone without a
// warning.
function toneDamageText(disk) {
	const damaged = disk.tones.filter((x) => x.warning !== '').length;
	const unwritten = disk.tones.filter((x) => x.unwritten).length;
	if (damaged === 0 && unwritten === 0)
		return '';
	return `${damaged} of ${disk.tones.length} tones damaged, ${unwritten} not written`;
}
