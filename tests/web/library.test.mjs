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

// A disk as the worker reads it: the key of its image stands for the
// core's length and fingerprint, here the image's length alone, so that
// images of one key still differ.
function disk(bytes, name, tones) {
	return { image: Uint8Array.from(bytes), key: String(bytes.length), kind: 'S-550', name, damage: '', tones };
}
const tone = (number, name, key = 'C4 (60)', { subtone = false, warning = '', unwritten = false } = {}) =>
	({ number, name, rate: '30kHz', seconds: '1.20', key, mode: 'forward', subtone, kind: subtone ? 'subtone of 11' : 'original',
		warning, unwritten });
const UNREAD = 'tone 12 (Cello.wav): not written: its one sector could not be read';

const read = () => [
	{ path: 'lib.zip/x/DISK_001.IMG', archived: true, disk: disk([1, 2, 3], 'PIANO', [tone('11', 'Grand'), tone('12', 'Upright', 'A4 (69)')]) },
	{ path: 'notes.txt', reason: '' },
	{ path: 'lib/DISK_001.IMG', disk: disk([1, 2, 3], 'PIANO', [tone('11', 'Grand'), tone('12', 'Upright', 'A4 (69)')]) },
	{ path: 'DISK_002.IMG', disk: disk([1, 2, 4], 'STRINGS', [tone('11', 'Violin'), tone('12', 'Cello', 'C4 (60)', { warning: UNREAD, unwritten: true }),
		tone('13', 'Violin', 'C4 (60)', { subtone: true })]) },
	{ path: 'cut.hfe', reason: 'HFE file cut off in track 3' },
	{ path: 'again/DISK_001.IMG', disk: disk([1, 2, 3], 'PIANO', []) },
	{ path: 'short.img', disk: disk([1, 2], 'PIANO', []) },
	{ path: 'kf/track00.0.raw', reason: '', advice: 'track00.0.raw is one file of the KryoFlux stream set track00.0.raw' },
];

const sameImage = (a, b) => a.disk.image.join() === b.disk.image.join();

// As the worker hands them over: images of one key compared.
function catalogue() {
	const results = read();
	markSameDisks(results, sameImage);
	return makeCatalogue(results);
}

test('disks of the same raw image are one row, shown at a loose file before one in an archive, then the shorter path', () => {
	const results = read();
	const asked = [];
	markSameDisks(results, (a, b) => {
		asked.push([a.path, b.path]);
		return sameImage(a, b);
	});
	assert.deepEqual(results.map((r) => r.sameAs), [undefined, undefined, 0, undefined, undefined, 0, undefined, undefined]);
	// Only images of one key are compared.
	assert.deepEqual(asked, [['lib.zip/x/DISK_001.IMG', 'lib/DISK_001.IMG'], ['lib.zip/x/DISK_001.IMG', 'DISK_002.IMG'],
		['lib/DISK_001.IMG', 'DISK_002.IMG'], ['lib.zip/x/DISK_001.IMG', 'again/DISK_001.IMG']]);
	const c = makeCatalogue(results);
	assert.deepEqual(c.disks.map((r) => [r.path, r.otherPaths]), [
		['lib/DISK_001.IMG', ['again/DISK_001.IMG', 'lib.zip/x/DISK_001.IMG']],
		['DISK_002.IMG', []],
		['short.img', []],
	]);
	assert.deepEqual(c.tones.map((t) => `${t.row.path} ${t.tone.number}`),
		['lib/DISK_001.IMG 11', 'lib/DISK_001.IMG 12', 'DISK_002.IMG 11', 'DISK_002.IMG 12', 'DISK_002.IMG 13']);
	assert.deepEqual(c.refused, [
		{ path: 'notes.txt', reason: '', text: 'notes.txt: not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)' },
		{ path: 'cut.hfe', reason: 'HFE file cut off in track 3', text: refusalText('cut.hfe') },
		// The core's advice in place of the refusal, where it has some.
		{ path: 'kf/track00.0.raw', reason: '', text: 'kf/track00.0.raw: track00.0.raw is one file of the KryoFlux stream set track00.0.raw' },
	]);
	assert.deepEqual(c.disks.map((r) => diskCells(r)[3]), ['2', '2, 1 subtone', '0']);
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
		const f = filterCatalogue(c, query, true);
		assert.deepEqual([f.disks.map((r) => r.path), f.tones.length], [disks, tones], JSON.stringify(query));
	}
	// Subtones are found where they are not left out, as what they are.
	assert.deepEqual(filterCatalogue(c, 'violin').tones.map((t) => t.tone.number), ['11', '13']);
	assert.deepEqual(filterCatalogue(c, 'subtone').tones.map((t) => t.tone.number), ['13']);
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
		const f = filterCatalogue(c, query, true, damage);
		assert.deepEqual([f.disks.map((r) => r.path), f.tones.map((t) => t.tone.name)], [disks, tones], `${query} ${damage}`);
	}
	assert.equal(diskCells(c.disks[0])[4], '');
	assert.equal(diskCells(c.disks[1])[4], '1 of 3 tones damaged, 1 not written');
	c.disks[1].disk.damage = '36 damaged sectors, the first cylinder 40 head 0: track missing';
	assert.equal(diskCells(c.disks[1])[4], '36 damaged sectors, the first cylinder 40 head 0: track missing; 1 of 3 tones damaged, 1 not written');
});
