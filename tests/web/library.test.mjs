// The page's library model: inputs grouped into KryoFlux sets by the
// core's answer, disks with the same raw image shown once, refusals, the
// search, and the folder names of "Download all".
//   node --test tests/web/library.test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { refusalText, libraryInputs, markSameDisks, makeCatalogue, filterCatalogue, diskCells } from '../../src/web/library.js';

// Stands in for the core: the names of KryoFlux stream files,
// "<set>NN.S.raw", belong to the set <set>.
const setOf = (f) => {
	const m = /^(.*?)\d\d\.\d\.raw$/.exec(f.path.replace(/^.*\//, ''));
	return m === null ? null : m[1];
};
const file = (path) => ({ path, bytes: new Uint8Array(0) });

test('the loose members of a KryoFlux set are one input, per folder and set, where the first stood', () => {
	const given = ['a/track01.0.raw', 'A.IMG', 'a/track00.0.raw', 'b/track00.0.raw', 'a/track00.1.raw',
		'a/other00.0.raw', 'notes.txt', 'track00.0.raw'].map(file);
	const inputs = libraryInputs(given, setOf);
	assert.deepEqual(inputs.map((i) => [i.path, i.files.map((f) => f.path)]), [
		['a/track', ['a/track01.0.raw', 'a/track00.0.raw', 'a/track00.1.raw']],
		['A.IMG', ['A.IMG']],
		['b/track', ['b/track00.0.raw']],
		['a/other', ['a/other00.0.raw']],
		['notes.txt', ['notes.txt']],
		['track', ['track00.0.raw']],
	]);
});

test('a file named like one of a set that holds no stream joins the set when the set is there', () => {
	// The core finds no stream in the files marked "bad:"; their names
	// are those of a set all the same.
	const given = ['a/track00.0.raw', 'a/bad:track01.0.raw', 'b/bad:track00.0.raw', 'A.IMG'].map(file);
	const holding = (f) => (f.path.includes('bad:') ? null : setOf(f));
	const byName = (f) => setOf({ path: f.path.replace('bad:', '') });
	const inputs = libraryInputs(given, holding, byName);
	assert.deepEqual(inputs.map((i) => [i.path, i.files.map((f) => f.path)]), [
		['a/track', ['a/track00.0.raw', 'a/bad:track01.0.raw']],
		['b/bad:track00.0.raw', ['b/bad:track00.0.raw']],
		['A.IMG', ['A.IMG']],
	]);
});

function disk(bytes, name, tones) {
	return { image: Uint8Array.from(bytes), kind: 'S-550', name, damage: '', tones };
}
const tone = (number, name, key = 'C4 (60)', warning = '', unwritten = false) =>
	({ number, name, rate: '30kHz', seconds: '1.20', key, mode: 'forward', warning, unwritten });
const UNREAD = 'tone 12 (Cello.wav): not written: its one sector could not be read';

const read = () => [
	{ path: 'lib/DISK_001.IMG', disk: disk([1, 2, 3], 'PIANO', [tone('11', 'Grand'), tone('12', 'Upright', 'A4 (69)')]) },
	{ path: 'notes.txt', reason: '' },
	{ path: 'lib.zip/x/DISK_001.IMG', disk: disk([1, 2, 3], 'PIANO', [tone('11', 'Grand'), tone('12', 'Upright')]) },
	{ path: 'DISK_002.IMG', disk: disk([1, 2, 4], 'STRINGS', [tone('11', 'Violin'), tone('12', 'Cello', 'C4 (60)', UNREAD, true)]) },
	{ path: 'cut.hfe', reason: 'HFE file cut off in track 3' },
	{ path: 'again/DISK_001.IMG', disk: disk([1, 2, 3], 'PIANO', []) },
	{ path: 'short.img', disk: disk([1, 2], 'PIANO', []) },
];

// As the worker hands them over: images compared, and let go.
function catalogue() {
	const results = read();
	markSameDisks(results);
	return makeCatalogue(results);
}

test('disks of the same raw image are one row with their other paths; files of no disk apart', () => {
	const results = read();
	markSameDisks(results);
	assert.deepEqual(results.map((r) => r.sameAs), [undefined, undefined, 0, undefined, undefined, 0, undefined]);
	assert.ok(results.every((r) => r.disk === undefined || r.disk.image === undefined));
	const c = makeCatalogue(results);
	assert.deepEqual(c.disks.map((r) => [r.path, r.otherPaths]), [
		['lib/DISK_001.IMG', ['lib.zip/x/DISK_001.IMG', 'again/DISK_001.IMG']],
		['DISK_002.IMG', []],
		['short.img', []],
	]);
	assert.deepEqual(c.tones.map((t) => `${t.row.path} ${t.tone.number}`),
		['lib/DISK_001.IMG 11', 'lib/DISK_001.IMG 12', 'DISK_002.IMG 11', 'DISK_002.IMG 12']);
	assert.deepEqual(c.refused, [
		{ path: 'notes.txt', reason: '', text: 'notes.txt: not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)' },
		{ path: 'cut.hfe', reason: 'HFE file cut off in track 3', text: refusalText('cut.hfe') },
	]);
});

test('the search filters disks and tones by every word, without regard to case', () => {
	const c = catalogue();
	const SEARCHES = [
		['', ['lib/DISK_001.IMG', 'DISK_002.IMG', 'short.img'], 4],
		['violin', ['DISK_002.IMG'], 1],
		['piano a4', ['lib/DISK_001.IMG'], 1], // the disk's name and the tone's key
		['disk_001 a4', ['lib/DISK_001.IMG'], 1],
		['  GRAND  ', ['lib/DISK_001.IMG'], 1],
		['strings', ['DISK_002.IMG'], 2],
		['again', ['lib/DISK_001.IMG'], 0], // found by another path of the disk
		['30khz', ['lib/DISK_001.IMG', 'DISK_002.IMG'], 4],
		['nothing', [], 0],
	];
	for (const [query, disks, tones] of SEARCHES) {
		const f = filterCatalogue(c, query);
		assert.deepEqual([f.disks.map((r) => r.path), f.tones.length], [disks, tones], JSON.stringify(query));
	}
});

// Only the tones tonerip -x warns of, or only the others, and the disks
// that hold them; the disk row counts its damaged tones and those not
// written, after its own warning.
test('the damage choice leaves damaged or sound tones; a disk row counts them', () => {
	const c = catalogue();
	const CHOICES = [
		['', 'damaged', ['DISK_002.IMG'], ['Cello']],
		['', 'sound', ['lib/DISK_001.IMG', 'DISK_002.IMG'], ['Grand', 'Upright', 'Violin']],
		['violin', 'damaged', [], []],
		['strings', 'sound', ['DISK_002.IMG'], ['Violin']],
	];
	for (const [query, damage, disks, tones] of CHOICES) {
		const f = filterCatalogue(c, query, damage);
		assert.deepEqual([f.disks.map((r) => r.path), f.tones.map((t) => t.tone.name)], [disks, tones], `${query} ${damage}`);
	}
	assert.equal(diskCells(c.disks[0])[4], '');
	assert.equal(diskCells(c.disks[1])[4], '1 of 2 tones damaged, 1 not written');
	c.disks[1].disk.damage = '36 damaged sectors, the first cylinder 40 head 0: track missing';
	assert.equal(diskCells(c.disks[1])[4], '36 damaged sectors, the first cylinder 40 head 0: track missing; 1 of 2 tones damaged, 1 not written');
});
