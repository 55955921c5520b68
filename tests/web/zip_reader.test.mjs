// The page's ZIP reader against archives that Info-ZIP's zip and Python's
// zipfile wrote (stored, deflated, nested folders, a ZIP inside a ZIP),
// and against damaged ones, each with the reason it must give.
//   node --test tests/web/zip_reader.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { isZip, readZip, expandArchives } from '../../src/web/zip_reader.js';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tonerip-zip-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// Bytes that deflate well and bytes that do not.
const zeros = new Uint8Array(100000);
const noise = Uint8Array.from({ length: 70000 }, (_, i) => (i * 2654435761) >>> 24);

function python(script) {
	execFileSync('python3', ['-c', script], { cwd: work });
}

// Writes the archive with Python's zipfile: members as [name, file, method].
function pyZip(archive, members) {
	const lines = members.map(([name, file, method]) =>
		`z.write(${JSON.stringify(file)}, ${JSON.stringify(name)}, compress_type=zipfile.${method})`);
	python(`import zipfile\nwith zipfile.ZipFile(${JSON.stringify(archive)}, 'w') as z:\n ${lines.join('\n ')}\n`);
	return fs.readFileSync(path.join(work, archive));
}

fs.writeFileSync(path.join(work, 'zeros.img'), zeros);
fs.writeFileSync(path.join(work, 'noise.img'), noise);

const shown = (r) => ({
	files: r.files.map((f) => [f.path, f.bytes.length]),
	refused: r.refused.map((f) => `${f.path}: ${f.reason}`),
});

test('members stored and deflated, in folders, as Python and Info-ZIP write them', async () => {
	const bytes = pyZip('py.zip', [['a/DISK_001.IMG', 'zeros.img', 'ZIP_DEFLATED'],
		['a/b/DISK_002.IMG', 'noise.img', 'ZIP_STORED'], ['noise.img', 'noise.img', 'ZIP_DEFLATED']]);
	const r = await readZip(bytes, 'py.zip');
	assert.deepEqual(shown(r), { files: [['py.zip/a/DISK_001.IMG', zeros.length],
		['py.zip/a/b/DISK_002.IMG', noise.length], ['py.zip/noise.img', noise.length]], refused: [] });
	for (const [i, want] of [zeros, noise, noise].entries())
		assert.deepEqual(new Uint8Array(r.files[i].bytes), want);

	fs.mkdirSync(path.join(work, 'tree/deep'), { recursive: true });
	fs.copyFileSync(path.join(work, 'noise.img'), path.join(work, 'tree/deep/N.IMG'));
	execFileSync('zip', ['-qr', '-z', '../info.zip', '.'], { cwd: path.join(work, 'tree'), input: 'a comment\n' });
	const info = await readZip(fs.readFileSync(path.join(work, 'info.zip')), 'info.zip');
	assert.deepEqual(shown(info), { files: [['info.zip/deep/N.IMG', noise.length]], refused: [] });
	assert.deepEqual(new Uint8Array(info.files[0].bytes), noise);
});

test('a ZIP inside a ZIP is opened, to a limit of nesting', async () => {
	pyZip('inner.zip', [['x/zeros.img', 'zeros.img', 'ZIP_DEFLATED']]);
	pyZip('outer.zip', [['inner.zip', 'inner.zip', 'ZIP_DEFLATED'], ['noise.img', 'noise.img', 'ZIP_STORED']]);
	const r = await readZip(fs.readFileSync(path.join(work, 'outer.zip')), 'lib/outer.zip');
	assert.deepEqual(shown(r), { files: [['lib/outer.zip/inner.zip/x/zeros.img', zeros.length],
		['lib/outer.zip/noise.img', noise.length]], refused: [] });

	// Four archives deep are opened; the fifth is passed on as a file.
	pyZip('n3.zip', [['outer.zip', 'outer.zip', 'ZIP_STORED']]);
	pyZip('n4.zip', [['n3.zip', 'n3.zip', 'ZIP_STORED']]);
	const four = await readZip(fs.readFileSync(path.join(work, 'n4.zip')), 'n4.zip');
	assert.deepEqual(four.files.map((f) => f.path), ['n4.zip/n3.zip/outer.zip/inner.zip/x/zeros.img',
		'n4.zip/n3.zip/outer.zip/noise.img']);
	pyZip('n5.zip', [['n4.zip', 'n4.zip', 'ZIP_STORED']]);
	const five = await readZip(fs.readFileSync(path.join(work, 'n5.zip')), 'n5.zip');
	assert.deepEqual(five.files.map((f) => f.path), ['n5.zip/n4.zip/n3.zip/outer.zip/inner.zip',
		'n5.zip/n4.zip/n3.zip/outer.zip/noise.img']);
});

test('files that are no archive pass through expandArchives unchanged', async () => {
	const plain = { path: 'DISK.IMG', bytes: noise };
	const archive = { path: 'lib.zip', bytes: fs.readFileSync(path.join(work, 'py.zip')) };
	const r = await expandArchives([plain, archive, { path: 'empty', bytes: new Uint8Array(0) }]);
	assert.deepEqual(r.files.map((f) => f.path), ['DISK.IMG', 'lib.zip/a/DISK_001.IMG', 'lib.zip/a/b/DISK_002.IMG',
		'lib.zip/noise.img', 'empty']);
	assert.equal(r.files[0], plain);
	assert.equal(isZip(Uint8Array.of(0x50, 0x4b, 0x03)), false);
});

// Damaged archives: each change to Python's archive of one deflated and
// one stored member, and the reasons the reader gives.
function damaged(change) {
	const bytes = new Uint8Array(pyZip('two.zip', [['z.img', 'zeros.img', 'ZIP_DEFLATED'],
		['n.img', 'noise.img', 'ZIP_STORED']]));
	const v = new DataView(bytes.buffer);
	const end = bytes.length - 22;
	const dir = v.getUint32(end + 16, true);
	const second = dir + 46 + 5; // the first central record's name is "z.img"
	const local2 = v.getUint32(second + 42, true);
	return change(bytes, v, { end, dir, second, local2 }) || bytes;
}

const DAMAGE = [
	['cut off in the middle', (b) => b.subarray(0, 40000), ['two.zip: no ZIP end record']],
	['the member count past the records', (b, v, p) => { v.setUint16(p.end + 8, 3, true); v.setUint16(p.end + 10, 3, true); },
		['two.zip: the ZIP central directory is cut off after 2 of 3 members']],
	['the directory said to lie past the end record', (b, v, p) => { v.setUint32(p.end + 16, p.dir + 10, true); },
		['two.zip: the ZIP central directory lies outside the file']],
	['a name length past the directory', (b, v, p) => { v.setUint16(p.second + 28, 500, true); },
		['two.zip: the ZIP central directory is cut off after 1 of 2 members']],
	['a byte of the deflated data changed', (b) => { b[40] ^= 0x55; },
		/^two\.zip\/z\.img: (its deflated data is damaged|its CRC-32 does not match its bytes|inflates to .*)$/],
	['the deflated size said larger', (b, v, p) => { v.setUint32(p.dir + 24, zeros.length + 1, true); },
		['two.zip/z.img: inflates to fewer bytes than its header says']],
	['the deflated size said smaller', (b, v, p) => { v.setUint32(p.dir + 24, zeros.length - 1, true); },
		['two.zip/z.img: inflates to more bytes than its header says']],
	['a stored byte changed', (b, v, p) => { b[p.local2 + 30 + 5 + 100] ^= 1; },
		['two.zip/n.img: its CRC-32 does not match its bytes']],
	['a stored member longer than the file', (b, v, p) => {
		v.setUint32(p.second + 20, 0x7FFFFFF0, true); v.setUint32(p.second + 24, 0x7FFFFFF0, true);
	}, ['two.zip/n.img: larger than 268435457 bytes']],
	['a stored member past the directory', (b, v, p) => {
		v.setUint32(p.second + 20, noise.length + 1000, true); v.setUint32(p.second + 24, noise.length + 1000, true);
	}, ['two.zip/n.img: its bytes lie outside the file']],
	['a local header offset past the directory', (b, v, p) => { v.setUint32(p.second + 42, p.dir - 10, true); },
		['two.zip/n.img: its local header is missing']],
	['an unknown method', (b, v, p) => { v.setUint16(p.second + 10, 12, true); },
		['two.zip/n.img: compressed with method 12, not stored or deflated']],
	['encrypted', (b, v, p) => { v.setUint16(p.second + 8, 1, true); }, ['two.zip/n.img: encrypted']],
	['ZIP64 sizes', (b, v, p) => { v.setUint32(p.second + 20, 0xFFFFFFFF, true); }, ['two.zip/n.img: a ZIP64 member']],
];

test('damaged archives are refused with the reason, never read past their bytes', async () => {
	for (const [what, change, want] of DAMAGE) {
		const r = shown(await readZip(damaged(change), 'two.zip'));
		const refusedOnes = r.refused;
		if (want instanceof RegExp) {
			assert.equal(refusedOnes.length, 1, what);
			assert.match(refusedOnes[0], want, what);
		} else {
			assert.deepEqual(refusedOnes, want, what);
		}
		const sound = r.files.map(([p]) => p);
		assert.ok(sound.every((p) => !refusedOnes.some((x) => x.startsWith(`${p}:`))), what);
	}
});

// Comments: the archive's may hold what looks like an end record, and a
// member's lies between its central record and the next.
test('comments of the archive and of its members are passed over', async () => {
	python(`import zipfile
fake_end = b'PK\\x05\\x06' + bytes(18)
with zipfile.ZipFile('comments.zip', 'w') as z:
 z.comment = b'before ' + fake_end + b' after'
 first = zipfile.ZipInfo('z.img')
 first.comment = b'a member comment'
 z.writestr(first, open('zeros.img', 'rb').read(), compress_type=zipfile.ZIP_DEFLATED)
 z.write('noise.img', 'n.img')
`);
	const r = await readZip(fs.readFileSync(path.join(work, 'comments.zip')), 'comments.zip');
	assert.deepEqual(shown(r), { files: [['comments.zip/z.img', zeros.length], ['comments.zip/n.img', noise.length]],
		refused: [] });
});

// An archive whose central records all name the bytes of one member.
function overlapping(records) {
	const one = new Uint8Array(pyZip('one.zip', [['z.img', 'zeros.img', 'ZIP_DEFLATED']]));
	const v = new DataView(one.buffer);
	const end = one.length - 22;
	const dir = v.getUint32(end + 16, true);
	const record = one.subarray(dir, end);
	const out = new Uint8Array(dir + records * record.length + 22);
	out.set(one.subarray(0, dir));
	for (let i = 0; i < records; i++)
		out.set(record, dir + i * record.length);
	out.set(one.subarray(end), dir + records * record.length);
	const w = new DataView(out.buffer);
	const outEnd = out.length - 22;
	w.setUint16(outEnd + 8, records, true);
	w.setUint16(outEnd + 10, records, true);
	w.setUint32(outEnd + 12, records * record.length, true);
	return out;
}

test('members whose bytes overlap are refused, every one of them', async () => {
	const r = shown(await readZip(overlapping(3), 'over.zip'));
	assert.deepEqual(r, { files: [], refused: Array(3).fill('over.zip/z.img: its bytes overlap those of another member') });
	// Members side by side, as every archiver writes them, overlap nothing.
	python(`import zipfile
with zipfile.ZipFile('apart.zip', 'w') as z:
 z.write('noise.img', 'a.img')
 z.write('zeros.img', 'b.img', compress_type=zipfile.ZIP_DEFLATED)
 z.write('noise.img', 'c.img')
`);
	assert.deepEqual(shown(await readZip(fs.readFileSync(path.join(work, 'apart.zip')), 'apart.zip')).refused, []);
});

test('an archive inflates to its budget at most, the archives inside it included', async () => {
	pyZip('in.zip', [['z.img', 'zeros.img', 'ZIP_DEFLATED'], ['n.img', 'noise.img', 'ZIP_STORED']]);
	const outer = fs.readFileSync(path.join(work, pyZip('out.zip', [['in.zip', 'in.zip', 'ZIP_DEFLATED'],
		['z.img', 'zeros.img', 'ZIP_DEFLATED']]) && 'out.zip'));
	const inner = fs.statSync(path.join(work, 'in.zip')).size;
	const over = `the archive's members inflate to more than ${512 << 20} bytes together`;
	const cases = [
		[inner + 2 * zeros.length, []],
		// Stored members are the archive's own bytes: they cost nothing.
		[inner + zeros.length, ['out.zip/z.img']],
		[inner + zeros.length - 1, ['out.zip/in.zip/z.img', 'out.zip/z.img']],
		[inner - 1, ['out.zip/in.zip', 'out.zip/z.img']],
	];
	for (const [left, refused] of cases) {
		const r = shown(await readZip(outer, 'out.zip', 0, { left }));
		assert.deepEqual(r.refused, refused.map((p) => `${p}: ${over}`), `a budget of ${left}`);
	}
});
