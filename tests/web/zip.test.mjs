// The page's ZIP writer read back field by field and by Python's
// zipfile.
//   node --test tests/web/zip.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { crc32, storedZip, ZIP_FLAG_UTF8 } from '../../src/web/zip.js';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tonerip-zip-writer-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

const utf8 = (text) => new TextEncoder().encode(text);
const zipBytes = (members) => Buffer.concat(storedZip(members));

// The archive's records as a reader finds them, from the end of the
// central directory back.
function readRecords(z) {
	const end = z.length - 22;
	assert.equal(z.readUInt32LE(end), 0x06054b50);
	const count = z.readUInt16LE(end + 10);
	assert.equal(z.readUInt16LE(end + 8), count);
	let at = z.readUInt32LE(end + 16);
	assert.equal(at + z.readUInt32LE(end + 12), end, 'the central directory ends where its end record begins');
	const members = [];
	for (let i = 0; i < count; i++) {
		assert.equal(z.readUInt32LE(at), 0x02014b50);
		const nameLength = z.readUInt16LE(at + 28);
		const m = { flags: z.readUInt16LE(at + 8), method: z.readUInt16LE(at + 10), crc: z.readUInt32LE(at + 16),
			size: z.readUInt32LE(at + 24), name: z.subarray(at + 46, at + 46 + nameLength), local: z.readUInt32LE(at + 42),
			madeBy: z.readUInt16LE(at + 4), mode: z.readUInt32LE(at + 38) >>> 16 };
		assert.deepEqual([m.madeBy >> 8, m.mode], [3, 0o100644], 'made on Unix, an ordinary file of mode 644');
		assert.equal(z.readUInt32LE(at + 20), m.size, 'stored: the compressed size is the size');
		const l = m.local;
		assert.equal(z.readUInt32LE(l), 0x04034b50);
		assert.equal(z.readUInt16LE(l + 6), m.flags, 'the local header has the central flags');
		assert.equal(z.readUInt32LE(l + 14), m.crc);
		assert.equal(z.readUInt32LE(l + 22), m.size);
		assert.deepEqual(z.subarray(l + 30, l + 30 + nameLength), m.name);
		m.data = z.subarray(l + 30 + nameLength, l + 30 + nameLength + m.size);
		members.push(m);
		at += 46 + nameLength;
	}
	return members;
}

// Python's zipfile, an independent reader: each member's name as it
// decodes it, and its bytes' length and CRC checked by testzip.
function pythonReads(file) {
	const script = 'import sys, zipfile, json\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n' +
		'print(json.dumps([[i.filename, i.file_size] for i in z.infolist()]))';
	const r = spawnSync('python3', ['-c', script, file]);
	if (r.error)
		return null;
	assert.equal(r.status, 0, r.stderr.toString());
	return JSON.parse(r.stdout.toString());
}

test('CRC-32 of the check string', () => {
	assert.equal(crc32(utf8('123456789')), 0xCBF43926);
	assert.equal(crc32(new Uint8Array(0)), 0);
});

test('names, sizes, offsets and the UTF-8 flag', () => {
	const members = [
		{ name: utf8('PIANO_C4.wav'), utf8: false, data: utf8('first member') },
		{ name: utf8('\u00e9t\u00e9.wav'), utf8: true, data: new Uint8Array(0) },
		{ name: Uint8Array.from([0x41, 0xE0, 0x80, 0x2E, 0x77, 0x61, 0x76]), utf8: false, data: utf8('xyz') },
	];
	const z = zipBytes(members);
	const read = readRecords(z);
	assert.equal(read.length, 3);
	let offset = 0;
	read.forEach((m, i) => {
		assert.deepEqual(m.name, Buffer.from(members[i].name));
		assert.deepEqual(m.data, Buffer.from(members[i].data));
		assert.equal(m.crc, crc32(members[i].data));
		assert.equal(m.method, 0);
		assert.equal(m.flags, members[i].utf8 ? ZIP_FLAG_UTF8 : 0);
		assert.equal(m.local, offset);
		offset += 30 + members[i].name.length + members[i].data.length;
	});
	const file = path.join(work, 'names.zip');
	fs.writeFileSync(file, z);
	const py = pythonReads(file);
	if (py !== null) {
		assert.equal(py[0][0], 'PIANO_C4.wav');
		assert.equal(py[1][0], '\u00e9t\u00e9.wav', 'bit 11 makes the name UTF-8');
		assert.deepEqual(py.map((m) => m[1]), [12, 0, 3]);
	}
});

test('an empty disk makes an archive of its end record alone', () => {
	const z = zipBytes([]);
	assert.equal(z.length, 22);
	assert.deepEqual(readRecords(z), []);
	const file = path.join(work, 'empty.zip');
	fs.writeFileSync(file, z);
	const py = pythonReads(file);
	if (py !== null)
		assert.deepEqual(py, []);
});

test('32 tones, and the same archive twice', () => {
	const members = Array.from({ length: 32 }, (_, i) =>
		({ name: utf8(`${i}TONE.wav`), utf8: false, data: new Uint8Array(1000 + i).fill(i) }));
	const z = zipBytes(members);
	const read = readRecords(z);
	assert.equal(read.length, 32);
	read.forEach((m, i) => assert.equal(m.size, 1000 + i));
	assert.deepEqual(zipBytes(members), z);
	const file = path.join(work, 'full.zip');
	fs.writeFileSync(file, z);
	const py = pythonReads(file);
	if (py !== null)
		assert.equal(py.length, 32);
});
