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

export function sameBytes(a, b) {
	if (a.length !== b.length)
		return false;
	for (let i = 0; i < a.length; i++)
		if (a[i] !== b[i])
			return false;
	return true;
}

// Marks each result whose disk's raw image is the same bytes as that of
// an earlier one with sameAs, the index of the first.  Each disk has the
// key of its image (its length and the core's fingerprint); same(a, b)
// compares the images of two results of one key byte for byte.  Results
// are { path, disk } for a disk ({ key, ... }) or { path, reason } for a
// file that is none.
export function markSameDisks(results, same) {
	const seen = new Map(); // key: the indexes of the results of that key
	results.forEach((r, i) => {
		if (r.disk === undefined)
			return;
		const earlier = seen.get(r.disk.key) || [];
		const first = earlier.find((k) => same(results[k], r));
		if (first !== undefined)
			r.sameAs = first;
		earlier.push(i);
		seen.set(r.disk.key, earlier);
	});
}

// Which of the paths of one disk the catalogue shows: a file given as it
// is before one taken out of an archive, then the shorter path, then the
// one given first.
function shownFirst(a, b) {
	return (a.archived === true) - (b.archived === true) || a.path.length - b.path.length;
}

// The catalogue of what was read, marked by markSameDisks: each result
// { path, disk } for a disk ({ kind, name, damage, tones }) or { path,
// reason } for a file that is none (the core's reason, empty where the
// command line gives none, and its advice where it has some).  Disks of
// the same raw image are one row, at the path shownFirst picks, with the
// others in otherPaths.  Returns { disks, tones, refused }; each tone row
// refers to its disk's row.
export function makeCatalogue(results) {
	const disks = [];
	const refused = [];
	const groups = new Map(); // index of a result: the results of its disk
	results.forEach((r, i) => {
		if (r.disk === undefined)
			refused.push({ path: r.path, reason: r.reason, text: r.advice ? `${r.path}: ${r.advice}` : refusalText(r.path) });
		else if (r.sameAs !== undefined)
			groups.get(r.sameAs).push(r);
		else
			groups.set(i, [r]);
	});
	for (const group of groups.values()) {
		const [shown, ...others] = [...group].sort(shownFirst);
		disks.push({ path: shown.path, otherPaths: others.map((r) => r.path), disk: shown.disk });
	}
	const tones = disks.flatMap((row) => row.disk.tones.map((tone) => ({ row, tone })));
	return { disks, tones, refused };
}

// The disks of the catalogue as the worker takes them for tonerip -c and
// -a, each { input, paths }: the core puts them in the order of its walk.
export const libraryDisks = (disks) => disks.map((row) => ({ input: row.disk.input, paths: [row.path, ...row.otherPaths] }));

// How many original tones and subtones the rows hold.
export function toneCounts(rows) {
	const subtones = rows.filter((t) => t.tone.subtone).length;
	return { originals: rows.length - subtones, subtones };
}

// The cells a disk row and a tone row show, as text: what the search
// looks in.
export function diskCells(row) {
	const d = row.disk;
	const { originals, subtones } = toneCounts(d.tones.map((tone) => ({ tone })));
	const count = subtones === 0 ? String(originals) : `${originals}, ${subtones} subtone${subtones === 1 ? '' : 's'}`;
	return [row.path, d.kind, d.name, count, [d.damage, toneDamageText(d)].filter((x) => x !== '').join('; ')];
}

export function toneCells(t) {
	const x = t.tone;
	return [t.row.path, x.number, x.kind, x.name, x.rate, x.seconds, x.key, x.mode];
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
// hold such a tone.  An empty query leaves all; with originalsOnly, the
// subtones are left out, as "Download all" leaves them.  With damage
// "damaged" or "sound" only the tones that are (or are not) damaged are
// left, and only the disks that hold one of them.
export function filterCatalogue(catalogue, query, originalsOnly = false, damage = 'all') {
	const words = queryWords(query);
	const kept = (t) => !(originalsOnly && t.tone.subtone) && (damage === 'all' || toneDamaged(t) === (damage === 'damaged'));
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
