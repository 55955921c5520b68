// tonerip-web.html in headless Chromium, held to the command line: the page is
// opened from file://, disk files are picked in it as a user picks them,
// and what it shows and saves is compared with what the real tonerip
// prints and writes for the same files.
//
//   node browser_test.mjs --page tonerip-web.html --work DIR --chromium PATH
//        --tonerip PATH --demo demo.img --full full-disk.img [--fixtures DIR]
//        [--checked tonerip-web-checked.html] [--exe tonerip.exe] [--big FILE.scp]
//
// For every disk: the title and the table against tonerip -l, the page's
// own copy of the listing byte for byte, the warnings of damaged sectors
// against those of tonerip -l and -x, every tone's download and every
// member of the "Download all" ZIP against tonerip -x in an empty folder,
// once for each mode of MODES, names as the page offers them and as unzip,
// Python's zipfile and 7z unpack the ZIP.  A disk of awkward names and
// loops is held to tonerip under Linux's user agent and to tonerip.exe
// under wine (--exe) under a Windows one.  Besides: files that cannot be
// decoded and a file that is no disk show the command line's words,
// playback begins where the sampler begins and loops where -s loops, an
// injected inline handler is refused, the page fits a phone's width, the
// build with the stack overflow check (--checked) reads the disks again,
// the renderer's memory over the 43 MB SCP file keeps its bound (and over
// --big, is printed), and no request leaves file: and data: (and the
// blob: URLs of the page's own downloads and worker).  Prints the times
// the page took and ends with "N passed, N failed".
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { checkLibrary } from './library_checks.mjs';
import { DESKTOP, PHONE, checkFits, checkKeyboardFits, checkSeams } from './musician_checks.mjs';

// The page's switches for each mode of the command line.  A mode whose
// option the program does not know yet is left out, with a note.
const MODES = [
	{ name: '-x', options: [], raw: false, loopAndKey: false },
	{ name: '-r -x', options: ['-r'], raw: true, loopAndKey: false },
	{ name: '-s -x', options: ['-s'], raw: false, loopAndKey: true },
];

// Local schemes: the page itself, its inlined WebAssembly, and the
// objects it saves.  Anything else would be a request to the network.
const LOCAL_SCHEMES = ['file:', 'data:', 'blob:'];
const WAIT_MS = 20000;
// Chromium lets a page start only ten or so downloads in a second and
// silently drops the rest; a user clicks far slower than the test.
const DOWNLOAD_SPACING_MS = 150;

const args = {};
for (let i = 2; i < process.argv.length; i += 2)
	args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
	if (ok) {
		passed++;
		return;
	}
	failed++;
	console.log(`FAIL ${what}${detail ? `\n     ${detail}` : ''}`);
}

function firstDifference(a, b) {
	const n = Math.min(a.length, b.length);
	for (let i = 0; i < n; i++)
		if (a[i] !== b[i])
			return `first difference at byte ${i}: ${a[i]} against ${b[i]} (lengths ${a.length}, ${b.length})`;
	return `lengths ${a.length} and ${b.length}`;
}

function checkBytes(got, want, what) {
	check(Buffer.compare(got, want) === 0, what, Buffer.compare(got, want) === 0 ? '' : firstDifference(got, want));
}

let scratchCount = 0;
function scratch(name) {
	const dir = path.join(args.work, `${String(++scratchCount).padStart(3, '0')}-${name}`);
	fs.mkdirSync(dir, { recursive: true });
	return dir;
}

// The real program, run in a folder; its output as bytes.
function tonerip(cliArgs, cwd) {
	const r = spawnSync(args.tonerip, cliArgs, { cwd });
	return { status: r.status, out: r.stdout, err: r.stderr };
}

// The damage report a ZIP of the page holds beside the files of a disk:
// what the program writes to standard error for -l and then -x 11-48
// (with the mode's options) of the image named name, byte for byte;
// empty for a sound disk.  The image is linked under that name into a
// folder of its own, where the program runs; a KryoFlux stream file
// with the other stream files of its folder, so that its set is whole.
const STREAM_FILE = /\d\d\.\d\.raw$/;
function damageReport(program, image, options, name = path.basename(image)) {
	const dir = scratch('report');
	const from = path.dirname(path.resolve(image));
	const linked = STREAM_FILE.test(image) ? fs.readdirSync(from).filter((f) => STREAM_FILE.test(f)) : [path.basename(image)];
	for (const f of linked)
		fs.symlinkSync(path.join(from, f), path.join(dir, f === path.basename(image) ? name : f));
	const listed = program(['-l', name], dir);
	const exported = program([...options, '-x', name, '11-48'], dir);
	return Buffer.concat([listed.err, exported.err]);
}

// The files of a folder by name, as bytes.  A name is its bytes exactly,
// each byte one character of the key (latin1): names that are not UTF-8
// stay apart.
function folderFiles(dir) {
	const files = new Map();
	const names = fs.readdirSync(dir, { encoding: 'buffer' }).sort(Buffer.compare);
	for (const name of names)
		files.set(name.toString('latin1'), fs.readFileSync(Buffer.concat([Buffer.from(`${dir}/`), name])));
	return files;
}

// A name kept as latin1 bytes, as the page offers it: UTF-8 text, each
// byte that is not part of UTF-8 a U+FFFD.
const offeredForm = (key) => new TextDecoder().decode(Buffer.from(key, 'latin1'));

// What tonerip writes for the operands in an empty folder.  A damaged
// disk ends with status 1 for its warnings, its files written all the same.
function exported(image, options, operands, damaged = false) {
	const dir = scratch('cli');
	const r = tonerip([...options, '-x', image, ...operands], dir);
	if (r.status !== 0 && !(damaged && r.status === 1))
		throw new Error(`tonerip ${options.join(' ')} -x ${image}: status ${r.status}: ${r.err}`);
	return folderFiles(dir);
}

function optionKnown(option) {
	return tonerip([option, '-h'], args.work).status === 0;
}

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

// A file of tests/fixtures, unpacked into dir; null when it is not there.
function fixture(dir, packed) {
	const source = path.join(args.fixtures, packed);
	if (!fs.existsSync(source)) {
		console.log(`note: ${source} not found: skipped`);
		return null;
	}
	const file = path.join(dir, packed.replace(/\.xz$/, ''));
	fs.writeFileSync(file, execFileSync('xz', ['-dc', source], { maxBuffer: 1 << 26 }));
	return file;
}

// The demo disk as HFE, IMD and SCP files that floppy tools wrote.
const CONTAINER_FIXTURES = ['demo-gw-default.hfe.xz', 'demo-gw-v3.hfe.xz', 'demo-hxc-v3.hfe.xz',
	'demo-libdsk.imd.xz', 'demo-gw.scp.xz', 'demo-hxc.scp.xz'];

// The IMD fixture with sectors marked as read with a data error (record
// type 5 or 6 for 1 or 2), their bytes kept.  Two lie in tone 14's
// samples (bank A, segments 2-3); one in tone 22's single segment, past
// its end point, so that only -r uses it.
const IMD_DATA_ERROR = 4; // added to a record type
const DAMAGED_SECTORS = [[12, 0, 3], [12, 0, 4], [49, 1, 3]]; // cylinder, head, index in the track
// With unknown, the first byte of the disk changed as well: a file that
// is no sampler disk, with damaged sectors.
function damagedImd(imd, unknown = false, sectors = DAMAGED_SECTORS, name = null) {
	const d = fs.readFileSync(imd);
	let first = true;
	let at = d.indexOf(0x1A) + 1;
	while (at < d.length) {
		const [cylinder, head, count, sizeCode] = d.subarray(at + 1, at + 5);
		at += 5 + count * (1 + ((head & 0x80) !== 0) + ((head & 0x40) !== 0));
		for (let i = 0; i < count; i++) {
			const type = d[at];
			if (unknown && first && type !== 0)
				d[at + 1] ^= 0xFF;
			first = false;
			if ((type === 1 || type === 2) && sectors.some(([c, h, s]) => c === cylinder && h === (head & 1) && s === i))
				d[at] = type + IMD_DATA_ERROR;
			at += 1 + (type === 0 ? 0 : type % 2 === 1 ? 128 << sizeCode : 1);
		}
	}
	const file = path.join(path.dirname(imd), name || (unknown ? 'unknown-damaged.imd' : 'damaged.imd'));
	fs.writeFileSync(file, d);
	return file;
}

// The demo disk with its first names crossed: tones 11, 13 and 14 are
// named A, and tone 12, made an original, is named 13A.  So tonerip -x
// 11-48 writes A.wav for 11, 13A.wav for 12 and 14A.wav for 14, and
// passes 13 over: both its names are taken.
const DIRECTORY_OFFSET = 0x10E00;
const RECORD_BYTES = 128;
const REC_SUBTONE = 10;
function crossedNames(dir) {
	const image = fs.readFileSync(args.demo);
	const record = (slot) => image.subarray(DIRECTORY_OFFSET + slot * RECORD_BYTES, DIRECTORY_OFFSET + (slot + 1) * RECORD_BYTES);
	record(0).write('A       ', 'latin1');
	record(1).write('13A     ', 'latin1');
	record(1)[REC_SUBTONE] = 0;
	record(0).copy(record(2));
	record(3).write('A       ', 'latin1');
	const file = path.join(dir, 'crossed.img');
	fs.writeFileSync(file, image);
	return file;
}

// A disk for the rules the page takes from the core, made from the demo
// disk's first tone (two segments, 24,576 samples): loops before the
// start and at the end point, reverse, one-shot and alternate tones, the
// keys 0, 127, 128 and 255, three tones of one name and one of it in
// other case, UTF-8, bytes that are not, an overlong form, and names
// that Windows cannot hold as they are.
const REC_KEY = 12;
const REC_START = 16;
const REC_END = 19;
const REC_LOOP = 22;
const REC_MODE = 25;
const [FORWARD, ALTERNATE, ONE_SHOT, REVERSE] = [0, 1, 2, 3];
const NAMES_DISK = [
	{ name: 'PIANO C4', mode: FORWARD, key: 0, start: 1000, loop: 100, end: 20000 },
	{ name: 'PIANO C4', mode: FORWARD, key: 127, start: 0, loop: 12000, end: 12000 },
	{ name: 'PIANO C4', mode: REVERSE, key: 128, start: 300, loop: 0, end: 20000 },
	{ name: Buffer.from('\u00e9t\u00e9'), mode: ONE_SHOT, key: 255, start: 0, loop: 5000, end: 24576 },
	{ name: Buffer.from([0xFF, 0xFE, 0x80, 0x41]), mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: Buffer.from([0x41, 0xE0, 0x80, 0x42]), mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: 'VOX "O"', mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: 'CON', mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: 'A:B*?', mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: 'X\x01Y', mode: FORWARD, key: 60, start: 0, loop: 5000, end: 24576 },
	{ name: 'ALT', mode: ALTERNATE, key: 60, start: 0, loop: 6000, end: 24576 },
	{ name: 'piano c4', mode: FORWARD, key: 60, start: 0, loop: 6000, end: 24576 },
	{ name: 'LOOPING', mode: FORWARD, key: 60, start: 2000, loop: 8000, end: 20000 },
];
function namesDisk(dir) {
	const image = fs.readFileSync(args.demo);
	const record = (slot) => image.subarray(DIRECTORY_OFFSET + slot * RECORD_BYTES, DIRECTORY_OFFSET + (slot + 1) * RECORD_BYTES);
	const first = Buffer.from(record(0));
	const point = (r, at, v) => r.set([(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF], at);
	NAMES_DISK.forEach((t, slot) => {
		const r = record(slot);
		first.copy(r);
		r.fill(0x20, 0, 8);
		Buffer.from(t.name, 'latin1').copy(r, 0);
		r[REC_SUBTONE] = 0;
		r[REC_KEY] = t.key;
		r[REC_MODE] = t.mode;
		point(r, REC_START, t.start);
		point(r, REC_END, t.end);
		point(r, REC_LOOP, t.loop);
	});
	const file = path.join(dir, 'names.img');
	fs.writeFileSync(file, image);
	return file;
}

// The demo disk behind the W-30's signature: a W-30 disk, which the
// page shows as tonerip -l lists it, W-30 for S-550 in its first line.
const SIGNATURE_OFFSET = 4;
function w30Twin(dir) {
	const image = fs.readFileSync(args.demo);
	image.write('W-30', SIGNATURE_OFFSET, 'latin1');
	const file = path.join(dir, 'w30.img');
	fs.writeFileSync(file, image);
	return file;
}

// tonerip.exe under wine, in a prefix of the test's own.
function windowsTonerip(cliArgs, cwd) {
	const env = { ...process.env, WINEPREFIX: path.join(args.work, 'wine'), WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=' };
	const r = spawnSync('wine', [args.exe, ...cliArgs], { cwd, env });
	return { status: r.status, out: r.stdout, err: r.stderr };
}

// Chromium as it says it is on Windows, to the page and to its scripts.
const WINDOWS_AGENT = {
	userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
	platform: 'Win32',
	userAgentMetadata: { brands: [], fullVersion: '120.0', platform: 'Windows', platformVersion: '10.0.0',
		architecture: 'x86', model: '', mobile: false },
};

// The first frames the page hands to Web Audio for the tone, against the
// samples of the file tonerip -x writes for it: a reverse tone begins at
// its end point and goes backwards, any other at its start point.
async function checkDirection(page, image, number, reverse, loops) {
	const { files, nameOf } = exportAll(tonerip, image, MODES[0], false);
	const wav = files.get(nameOf.get(number));
	const samples = [];
	for (let at = WAV_HEADER_BYTES; at < wav.length; at += 2)
		samples.push(wav.readInt16LE(at) / 32768);
	const want = (reverse ? samples.reverse() : samples).slice(0, 16);
	await page.click(`#waves button.play[data-tone="${number}"]`);
	const played = await page.evaluate(() => window.playedFrames.at(-1));
	await page.click(`#waves button.play[data-tone="${number}"]`);
	const close = played.first.length === want.length && played.first.every((v, i) => Math.abs(v - want[i]) < 1e-6);
	check(close, `playback: tone ${number} ${reverse ? 'begins at its end point and goes backwards' : 'begins at its start point'}`,
		`${played.first.slice(0, 4)} against ${want.slice(0, 4)}`);
	check(played.loop === loops, `playback: tone ${number} ${loops ? 'loops' : 'does not loop'}, as -s has it`);
}
const WAV_HEADER_BYTES = 44;

// The loop the page hands to Web Audio for a looping tone, from where it
// starts playing, against the loop of the smpl chunk that -s writes (its
// end the last sample of the loop).
async function checkLoopPoints(page, image, number) {
	const { files, nameOf } = exportAll(tonerip, image, MODES[2], false);
	const wav = files.get(nameOf.get(number));
	const smpl = wav.indexOf('smpl');
	const loop = smpl + 8 + 36; // the chunk's header and fields before its first loop
	const want = [wav.readUInt32LE(loop + 8), wav.readUInt32LE(loop + 12) + 1];
	await page.click(`#waves button.play[data-tone="${number}"]`);
	const played = await page.evaluate(() => window.playedFrames.at(-1));
	await page.click(`#waves button.play[data-tone="${number}"]`);
	const got = [played.loopStart - played.offset, played.loopEnd - played.offset];
	check(smpl > 0 && played.offset > 0 && JSON.stringify(got) === JSON.stringify(want),
		`playback: tone ${number}, which starts at ${played.offset}, loops where -s has its loop`,
		`${got} against ${want}`);
}

// A browser that says it runs on macOS, whose folders ignore case.
const MAC_AGENT = {
	userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
	platform: 'MacIntel',
	userAgentMetadata: { brands: [], fullVersion: '120.0', platform: 'macOS', platformVersion: '14.0.0',
		architecture: 'arm', model: '', mobile: false },
};

// Under macOS the names disk's files are named as tonerip -x names them
// in a folder that ignores case: those of tonerip on Linux, but for the
// tone whose name differs from an earlier one's only in case, which
// takes its second name; no two differ only in case.
async function checkMacNames(page, download, image) {
	await pick(page, image);
	await setSwitches(page, MODES[0]);
	const want = exportAll(tonerip, image, MODES[0], false).nameOf;
	const buttons = await page.$$('#waves li button.save');
	const offered = new Map();
	for (const b of buttons) {
		const number = await b.evaluate((e) => e.closest('li').querySelector('.tone-title').textContent.slice(0, 2));
		await download(() => b.click(), `names disk on macOS: tone ${number}`);
		offered.set(number, await page.evaluate(() => window.offeredNames.at(-1)));
	}
	const folded = [...offered.values()].map((n) => n.toLowerCase());
	check(new Set(folded).size === folded.length, 'names disk on macOS: no two names differ only in case', [...offered.values()].join(' '));
	for (const [number, name] of want) {
		const expected = offeredForm(number === '24' ? `24${name}` : name);
		check(offered.get(number) === expected, `names disk on macOS: tone ${number} is offered as ${expected}`,
			`${offered.get(number)}`);
	}
}

// An archive of 64 central records that all name one deflated member of
// 64 MiB (69 KB in all): the page refuses every one of them, and the
// renderer's peak rises by far less than the reader's budget of 512 MiB.
async function checkOverlappingArchive() {
	const dir = scratch('overlapping');
	execFileSync('python3', ['-c', `import zipfile
with zipfile.ZipFile('one.zip', 'w') as z:
 z.writestr('z.img', bytes(64 << 20), compress_type=zipfile.ZIP_DEFLATED)
`], { cwd: dir });
	const one = fs.readFileSync(path.join(dir, 'one.zip'));
	const end = one.length - 22;
	const at = one.readUInt32LE(end + 16);
	const record = one.subarray(at, end);
	const records = 64;
	const tail = Buffer.from(one.subarray(end));
	tail.writeUInt16LE(records, 8);
	tail.writeUInt16LE(records, 10);
	tail.writeUInt32LE(records * record.length, 12);
	const file = path.join(dir, 'overlapping.zip');
	fs.writeFileSync(file, Buffer.concat([one.subarray(0, at), ...Array(records).fill(record), tail]));
	const { browser, profile, pid } = await launch();
	try {
		const page = await openPage(browser, pathToFileURL(args.page).href, [], []);
		const before = await settled(page, pid);
		rendererMemory(pid, true);
		await (await page.$('#file')).uploadFile(file);
		await page.waitForFunction(() => document.querySelector('#library').dataset.catalogueMs !== undefined ||
			document.querySelector('#alert').textContent !== '', { timeout: WAIT_MS });
		const refused = await page.$$eval('#library-refused li', (lis) => lis.map((li) => li.textContent));
		const overlap = refused.filter((r) => r.endsWith('overlapping.zip/z.img: its bytes overlap those of another member'));
		check(refused.length === records && overlap.length === records,
			`an archive of ${records} records of one member: each refused as overlapping`, refused.slice(0, 2).join(' | '));
		const peaks = rendererMemory(pid);
		const rise = Math.max(...[...peaks].map(([p, m]) => m.peak - (before.has(p) ? before.get(p).rss : 0)));
		check(rise <= (512 << 20) + one.length, 'the overlapping archive: the peak stays within the budget', mb(rise));
		return `overlapping archive (${fs.statSync(file).size} bytes, ${records} records): refused, the renderer's peak rose by ${mb(rise)}`;
	} finally {
		await browser.close();
		fs.rmSync(profile, { recursive: true, force: true });
	}
}

// The policy refuses a handler put into the page: it never runs, and the
// browser reports the violation.
async function checkPolicy(page, problems) {
	const before = problems.length;
	const result = await page.evaluate(() => new Promise((resolve) => {
		document.addEventListener('securitypolicyviolation', (e) =>
			setTimeout(() => resolve({ directive: e.violatedDirective, ran: window.injectedRan === true }), 50), { once: true });
		const b = document.createElement('button');
		b.setAttribute('onclick', 'window.injectedRan = true');
		document.body.append(b);
		b.click();
		b.remove();
	}));
	check(!result.ran && result.directive.startsWith('script-src'), 'the policy refuses an injected inline handler',
		JSON.stringify(result));
	problems.splice(before); // the browser's own report of the refusal
}

// The renderers of the browser: the processes under it that Chromium
// started with --type=renderer.  The page's workers run in its renderer.
function renderers(browserPid) {
	const parents = new Map();
	for (const entry of fs.readdirSync('/proc')) {
		if (!/^\d+$/.test(entry))
			continue;
		try {
			const stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1');
			parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
		} catch {
			// gone already
		}
	}
	const under = (p) => p === browserPid || (parents.has(p) && p !== 1 && under(parents.get(p)));
	return [...parents.keys()].filter((p) => p !== browserPid && under(p)).filter((p) => {
		try {
			return fs.readFileSync(`/proc/${p}/cmdline`, 'latin1').includes('--type=renderer');
		} catch {
			return false;
		}
	});
}

// Resident and peak resident memory of each renderer, in bytes (from
// /proc/PID/status, VmRSS and VmHWM); with resetPeak, the peak is set
// back to the resident size first (clear_refs 5).
function rendererMemory(browserPid, resetPeak = false) {
	const memory = new Map();
	for (const p of renderers(browserPid)) {
		if (resetPeak)
			fs.writeFileSync(`/proc/${p}/clear_refs`, '5');
		const status = fs.readFileSync(`/proc/${p}/status`, 'latin1');
		const kb = (field) => Number((status.match(new RegExp(`${field}:\\s+(\\d+)`)) || [0, 0])[1]) * 1024;
		memory.set(p, { rss: kb('VmRSS'), peak: kb('VmHWM') });
	}
	return memory;
}

// Memory settles once the collector has run and the ended worker's
// memory is given back.
async function settled(page, browserPid) {
	const session = await page.createCDPSession();
	for (let i = 0; i < 3; i++) {
		await session.send('HeapProfiler.collectGarbage');
		await new Promise((resolve) => setTimeout(resolve, 500));
	}
	await session.detach();
	return rendererMemory(browserPid);
}

const MB = 1 << 20;
const mb = (bytes) => `${(bytes / MB).toFixed(1)} MB`;

// The renderer's memory over a large SCP file, in a browser of its own:
// the peak while the file is read may rise by 1.5 times the file's size
// at most, and going back to the demo disk brings the memory back to
// within 20 MB of what it was before.  Returns the figures.
async function checkMemory(file, label, bound) {
	const { browser, profile, pid } = await launch();
	try {
		const page = await openPage(browser, pathToFileURL(args.page).href, [], []);
		await pick(page, args.demo);
		const beforeAll = await settled(page, pid);
		rendererMemory(pid, true);
		const shown = await pick(page, file);
		// Headless Chromium runs renderers of its own besides the page's:
		// the page's is the one whose peak the file raised.
		const peaks = rendererMemory(pid);
		const rise = (p) => peaks.get(p).peak - (beforeAll.has(p) ? beforeAll.get(p).rss : 0);
		const renderer = [...peaks.keys()].reduce((a, b) => (rise(b) > rise(a) ? b : a));
		const before = beforeAll.get(renderer).rss;
		const peak = peaks.get(renderer).peak;
		const during = (await settled(page, pid)).get(renderer).rss;
		await pick(page, args.demo);
		const after = (await settled(page, pid)).get(renderer).rss;
		const size = fs.statSync(file).size;
		if (bound) {
			check(peak - before <= 1.5 * size, `${label}: the peak rises by at most 1.5 times the file (${mb(size)})`,
				`${mb(before)} before, peak ${mb(peak)}`);
			check(Math.abs(after - before) <= 20 * MB, `${label}: the demo disk afterwards brings the memory back`,
				`${mb(before)} before, ${mb(after)} after`);
		}
		return `${label} (${mb(size)}): shown in ${shown.shownMs} ms; renderer ${mb(before)} before, ` +
			`peak ${mb(peak)}, ${mb(during)} while shown, ${mb(after)} after the demo disk again`;
	} finally {
		await browser.close();
		fs.rmSync(profile, { recursive: true, force: true });
	}
}

async function launch() {
	const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tonerip-chromium-'));
	// Many downloads from one page in a row: a user allows that when the
	// browser first asks; the fresh profile allows it from the start.
	fs.mkdirSync(path.join(profile, 'Default'));
	fs.writeFileSync(path.join(profile, 'Default', 'Preferences'),
		JSON.stringify({ profile: { default_content_setting_values: { automatic_downloads: 1 } } }));
	const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
		'--disable-background-networking', '--disable-component-update', '--disable-sync',
		'--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`];
	if (process.getuid && process.getuid() === 0)
		flags.push('--no-sandbox');
	const browser = await puppeteer.launch({
		executablePath: args.chromium, headless: true, pipe: true, ignoreDefaultArgs: true, args: flags,
	});
	return { browser, profile, pid: browser.process().pid };
}

// Saves what the page downloads into a folder of its own for each action.
async function downloader(browser) {
	const session = await browser.target().createCDPSession();
	const begun = [];   // resolvers waiting for the next download to begin
	const ended = new Map(); // guid: its final state, or a resolver for it
	session.on('Browser.downloadWillBegin', (e) => {
		const next = begun.shift();
		if (next)
			next(e);
	});
	session.on('Browser.downloadProgress', (e) => {
		if (e.state !== 'completed' && e.state !== 'canceled')
			return;
		const waiter = ended.get(e.guid);
		if (typeof waiter === 'function')
			waiter(e.state);
		else
			ended.set(e.guid, e.state);
	});
	let lastStart = 0;
	const timeout = (what) => new Promise((resolve, reject) => {
		setTimeout(() => reject(new Error(`${what}: no download finished`)), WAIT_MS).unref();
	});
	return async function download(action, what) {
		const dir = scratch('download');
		await new Promise((resolve) => setTimeout(resolve, lastStart + DOWNLOAD_SPACING_MS - Date.now()));
		lastStart = Date.now();
		await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
		const beginning = new Promise((resolve) => begun.push(resolve));
		await action();
		const start = await Promise.race([beginning, timeout(what)]);
		const state = ended.has(start.guid) ? ended.get(start.guid)
			: await Promise.race([new Promise((resolve) => ended.set(start.guid, resolve)), timeout(what)]);
		if (state !== 'completed')
			throw new Error(`${what}: download ${state}`);
		return { name: start.suggestedFilename, bytes: fs.readFileSync(path.join(dir, start.suggestedFilename)) };
	};
}

async function openPage(browser, pageUrl, requests, problems, userAgent = null) {
	const page = await browser.newPage();
	await page.setViewport({ width: 1000, height: 900 });
	await page.setRequestInterception(true);
	page.on('request', (request) => {
		const url = request.url();
		if (LOCAL_SCHEMES.includes(new URL(url).protocol)) {
			request.continue();
			return;
		}
		requests.push(url);
		request.abort();
	});
	page.on('console', (m) => {
		if (m.type() === 'error')
			problems.push(`console: ${m.text()}`);
	});
	page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
	if (userAgent)
		await (await page.createCDPSession()).send('Emulation.setUserAgentOverride', userAgent);
	// What the page offers a download as, and the first frames it hands
	// to Web Audio from where it starts playing.
	await page.evaluateOnNewDocument(() => {
		window.offeredNames = [];
		const click = HTMLAnchorElement.prototype.click;
		HTMLAnchorElement.prototype.click = function () {
			window.offeredNames.push(this.download);
			return click.call(this);
		};
		window.playedFrames = [];
		const start = AudioBufferSourceNode.prototype.start;
		AudioBufferSourceNode.prototype.start = function (when, offset = 0, duration = undefined) {
			const at = Math.round(offset * this.buffer.sampleRate);
			const rate = this.buffer.sampleRate;
			window.playedFrames.push({ first: Array.from(this.buffer.getChannelData(0).subarray(at, at + 16)), loop: this.loop,
				offset: at, loopStart: Math.round(this.loopStart * rate), loopEnd: Math.round(this.loopEnd * rate),
				sampleRate: rate, rate: this.playbackRate.value, length: this.buffer.length });
			return start.call(this, when, offset, duration);
		};
	});
	await page.goto(pageUrl);
	await page.waitForSelector('body[data-ready]', { timeout: WAIT_MS });
	return page;
}

// Picks the file in the page; resolves when it shows the disk or a message.
async function pick(page, file) {
	const input = await page.$('#file');
	await input.uploadFile(file);
	await page.waitForFunction(() => document.querySelector('#disk').dataset.shownMs !== undefined ||
		document.querySelector('#alert').textContent !== '', { timeout: WAIT_MS });
	return page.evaluate(() => ({
		alert: document.querySelector('#alert').textContent,
		shownMs: Number(document.querySelector('#disk').dataset.shownMs),
	}));
}

async function setSwitches(page, mode) {
	await page.evaluate((m) => {
		for (const [id, on] of [['#raw', m.raw], ['#loop-key', m.loopAndKey]]) {
			const box = document.querySelector(id);
			box.checked = on;
			box.dispatchEvent(new Event('change'));
		}
	}, mode);
}

// The table's rows put back into the listing's line format.
async function tableAsListing(page) {
	const rows = await page.$$eval('#tones tbody tr', (trs) => trs.map((tr) =>
		Array.from(tr.cells, (c) => c.textContent)));
	return rows.map((c) => `${c[0]}: '${c[1]}' ${c[2] === 'subtone' ? 'subtone, ' : 'origtone,'} ${c[3]}, ` +
		`bank: ${c[4]}, S:${c[5]}, E:${c[6]}, L:${c[7]} (${c[8]},${c[9]})`);
}

// What tonerip -l shows on a UTF-8 terminal (a pseudo-terminal of
// script(1)): names with '?' for what is not UTF-8 or is a control.
function terminalListing(image) {
	const quote = (a) => `'${a.replace(/'/g, "'\\''")}'`;
	const r = spawnSync('script', ['-qec', `${quote(args.tonerip)} -l ${quote(image)} 2>/dev/null`, '/dev/null'],
		{ cwd: args.work, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
	return r.stdout.toString('utf8').replace(/\r\n/g, '\n');
}

async function checkListing(page, image, label) {
	const listing = terminalListing(image);
	const lines = listing.split('\n');
	const title = await page.$eval('#disk-title', (e) => e.textContent);
	check(title === lines[0], `${label}: title is the listing's first line`, `${JSON.stringify(title)}`);
	const table = await tableAsListing(page);
	const toneLines = lines.slice(1).filter((l) => l !== '');
	check(JSON.stringify(table) === JSON.stringify(toneLines), `${label}: the table holds the listing's tone lines`,
		`table ${JSON.stringify(table)}\n     listing ${JSON.stringify(toneLines)}`);
	const copy = await page.$eval('#listing', (e) => e.textContent);
	check(copy === listing, `${label}: the page's listing is tonerip -l byte for byte`);
	return toneLines.length;
}

// What a program (tonerip, or tonerip.exe under wine) writes for -x
// 11-48 in an empty folder: its files, and the name of each tone's file
// by the progress lines (latin1 keys, as folderFiles has them).
function exportAll(program, image, mode, damaged) {
	const dir = scratch('cli');
	const r = program([...mode.options, '-x', image, '11-48'], dir);
	if (r.status !== 0 && !(damaged && r.status === 1))
		throw new Error(`${mode.options.join(' ')} -x ${image}: status ${r.status}: ${r.err}`);
	const nameOf = new Map();
	for (const line of latin1(r.out).split(/\r?\n/))
		if (line.includes(' -> '))
			nameOf.set(line.slice(0, 2), line.slice(6));
	return { files: folderFiles(dir), nameOf };
}

// Every tone's download, and the ZIP, against tonerip -x 11-48 in an
// empty folder: the file it writes for that tone, name for name (the
// download attribute the page offers it under) and byte for byte.
async function checkDownloads(page, download, image, mode, label, damaged, program = tonerip) {
	const want = exportAll(program, image, mode, damaged);
	const wantAll = want.files;
	// Beside the files of a damaged disk, its report; none for a sound one.
	const report = damageReport(program, image, mode.options);
	if (report.length > 0)
		wantAll.set('damage.txt', report);
	// A tone of which nothing was read offers no download, as -x writes
	// no file.
	const offeredSave = 'button.save:not([hidden])';
	const numbers = await page.$$eval('#waves li', (items, sel) => items.filter((li) => li.querySelector(sel))
		.map((li) => li.querySelector('.tone-title').textContent.slice(0, 2)), offeredSave);
	const buttons = await page.$$(`#waves li ${offeredSave}`);
	const written = [...want.nameOf].filter(([, name]) => wantAll.has(name)).map(([n]) => n);
	check(JSON.stringify(numbers) === JSON.stringify(written), `${label} ${mode.name}: a download for each tone tonerip -x writes`,
		`${numbers} against ${written}`);
	for (let i = 0; i < buttons.length; i++) {
		const name = want.nameOf.get(numbers[i]) || '';
		const got = await download(() => buttons[i].click(), `${label} ${mode.name}: tone ${numbers[i]}`);
		const offered = await page.evaluate(() => window.offeredNames.at(-1));
		check(offered === offeredForm(name), `${label} ${mode.name}: tone ${numbers[i]} is offered as ${offeredForm(name)}`,
			`offered as ${offered}`);
		if (wantAll.has(name))
			checkBytes(got.bytes, wantAll.get(name), `${label} ${mode.name}: tone ${numbers[i]} has the bytes of tonerip`);
	}

	const zip = await download(() => page.click('#download-all'), `${label} ${mode.name}: the ZIP`);
	const again = await download(() => page.click('#download-all'), `${label} ${mode.name}: the ZIP again`);
	checkBytes(again.bytes, zip.bytes, `${label} ${mode.name}: the ZIP comes out the same twice`);
	const unpacked = scratch('unzip');
	const zipFile = path.join(unpacked, '..', `${path.basename(unpacked)}.zip`);
	fs.writeFileSync(zipFile, zip.bytes);
	const test = spawnSync('unzip', ['-tq', zipFile]);
	check(test.status === 0, `${label} ${mode.name}: unzip -t finds the ZIP sound`, latin1(test.stdout));
	for (const unpacker of UNPACKERS) {
		const into = scratch(unpacker.name);
		const r = unpacker.run(zipFile, into);
		if (r.error) {
			console.log(`note: ${unpacker.name} not found: skipped`);
			continue;
		}
		const gotAll = folderFiles(into);
		const held = [...wantAll.keys()].filter(unpacker.keeps);
		const got = [...gotAll.keys()];
		check(got.length === wantAll.size && held.every((k) => gotAll.has(k)),
			`${label} ${mode.name}: ${unpacker.name} unpacks the files of tonerip -x 11-48 from the ZIP`,
			`${got.map(offeredForm)} against ${held.map(offeredForm)}`);
		for (const name of held)
			if (gotAll.has(name))
				checkBytes(gotAll.get(name), wantAll.get(name), `${label} ${mode.name}: ${offeredForm(name)} in the ZIP (${unpacker.name})`);
	}
	return page.$eval('#disk', (e) => Number(e.dataset.zipMs));
}

// Three readers of ZIP files, each unpacking into a folder.
// Each is held to the names it can keep.  Names that are not UTF-8,
// which only the POSIX rule keeps, have no ZIP flag that says so: 7z
// writes their bytes as they are, Python reads them as code page 437 and
// unzip drops a byte FF.  unzip drops control bytes as well.
const UNPACKERS = [
	// unzip takes names for UTF-8, where their flag says so, only in a
	// UTF-8 locale.
	{ name: 'unzip', run: (zip, into) => spawnSync('unzip', ['-q', zip, '-d', into],
		{ env: { ...process.env, LC_ALL: 'C.UTF-8' } }), keeps: (k) => isUtf8(k) && !/[\x01-\x1f]/.test(k) },
	{ name: 'python-zipfile', run: (zip, into) => spawnSync('python3', ['-c',
		'import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, into]), keeps: (k) => isUtf8(k) },
	{ name: '7z', run: (zip, into) => spawnSync('7z', ['x', '-y', `-o${into}`, zip]), keeps: () => true },
];

function isUtf8(key) {
	try {
		new TextDecoder('utf-8', { fatal: true }).decode(Buffer.from(key, 'latin1'));
		return true;
	} catch {
		return false;
	}
}

// The disk of the image, picked as itself or in a file that holds it
// (picked, a ZIP archive of it).
async function checkDisk(page, download, image, label, modes, damaged = false, program = tonerip, picked = image) {
	const shown = await pick(page, picked);
	check(shown.alert === '', `${label}: shown without a message`, shown.alert);
	const lines = await checkListing(page, image, label);
	const warned = await checkWarnings(page, image, label, modes);
	const times = { shownMs: shown.shownMs, lines, warned, zipMs: [] };
	for (const mode of modes) {
		await setSwitches(page, mode);
		times.zipMs.push(`${await checkDownloads(page, download, image, mode, label, damaged, program)} ms (${mode.name})`);
	}
	return times;
}

// The warnings of damaged sectors: the disk's is the line tonerip -l
// writes to standard error, each tone's the words after "tonerip: FILE: "
// of the line tonerip -x (or -r -x) writes for it.  For a sound disk,
// none.  Returns the number of tones warned of, for each raw switch.
async function checkWarnings(page, image, label, modes) {
	const [dir, file] = [path.dirname(image), path.basename(image)];
	const listed = latin1(tonerip(['-l', file], dir).err).trimEnd();
	const shown = await page.$eval('#disk-warning', (e) => e.textContent);
	check(shown === listed, `${label}: the disk's warning is tonerip -l's`, `${JSON.stringify(shown)} against ${JSON.stringify(listed)}`);
	const warned = [];
	for (const mode of modes.filter((m) => !m.loopAndKey)) {
		await setSwitches(page, mode);
		const prefix = `tonerip: ${image}: `;
		const want = new Map();
		for (const line of latin1(tonerip([...mode.options, '-x', image, '11-48'], scratch('cli')).err).split('\n'))
			if (line.startsWith(`${prefix}tone `))
				want.set(line.slice(prefix.length + 5, prefix.length + 7), line.slice(prefix.length));
		const got = await page.$$eval('#waves li', (items) => items.map((li) =>
			[li.querySelector('.tone-title').textContent.slice(0, 2), li.querySelector('.tone-warning').textContent,
				li.classList.contains('damaged') && !li.querySelector('.damage-mark').hidden]));
		for (const [number, text, marked] of got) {
			check(text === (want.get(number) || ''), `${label} ${mode.name}: tone ${number} has the warning of tonerip`,
				`${JSON.stringify(text)} against ${JSON.stringify(want.get(number) || '')}`);
			check(marked === want.has(number), `${label} ${mode.name}: tone ${number} is marked damaged when warned of`,
				`${marked}`);
		}
		warned.push(want.size);
	}
	return warned;
}

const refusal = (name) => `${name}: not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)`;

// A damaged file and one that is no disk: the page says what tonerip says.
async function checkMessages(page, dir) {
	const hfe = fixture(dir, 'demo-gw-default.hfe.xz');
	const swapped = fixture(dir, 'demo-gw-sides-swapped.hfe.xz');
	const cases = [];
	if (swapped !== null) {
		// Says so, and how to convert the disk again, in place of the
		// refusal; then the command line's words.
		const r = tonerip(['-l', path.basename(swapped)], dir);
		cases.push({ file: swapped, label: 'an HFE file whose sides are swapped', want: latin1(r.err).trimEnd(),
			first: /^demo-gw-sides-swapped\.hfe: the sides of the disk are swapped in this file: .* again without swapping the heads .*hswap/ });
	}
	if (hfe !== null) {
		const cut = path.join(dir, 'cut.hfe');
		fs.writeFileSync(cut, fs.readFileSync(hfe).subarray(0, 30000));
		const r = tonerip(['-l', 'cut.hfe'], dir);
		cases.push({ file: cut, label: 'a cut-off HFE file', want: latin1(r.err).trimEnd() });
	}
	const notDisk = path.join(dir, 'notes.txt');
	fs.writeFileSync(notDisk, 'not a disk\n');
	cases.push({ file: notDisk, label: 'a file that is no disk', want: latin1(tonerip(['-l', 'notes.txt'], dir).out).trimEnd() });
	// A sampler disk whose directory is cut off: its kind, as tonerip -l
	// lists it, and no refusal.
	const cutDirectory = path.join(dir, 'cut-directory.img');
	fs.writeFileSync(cutDirectory, fs.readFileSync(args.demo).subarray(0, DIRECTORY_OFFSET + 100));
	cases.push({ file: cutDirectory, label: 'a raw image cut off inside its directory', disk: true,
		want: latin1(tonerip(['-l', 'cut-directory.img'], dir).out).trimEnd() });
	const imd = fixture(dir, 'demo-libdsk.imd.xz');
	if (imd !== null) {
		const file = damagedImd(imd, true);
		const r = tonerip(['-l', path.basename(file)], dir);
		check(latin1(r.out) === 'Unknown disk\n' && r.err.length > 0, 'a damaged IMD file that is no disk: tonerip warns of it',
			`${JSON.stringify(latin1(r.out))} ${JSON.stringify(latin1(r.err))}`);
		cases.push({ file, label: 'a damaged IMD file that is no disk', want: latin1(Buffer.concat([r.out, r.err])).trimEnd() });
	}
	// One file of a KryoFlux set alone: the set's name, and to give all
	// its files or their folder.
	const kf = path.join(dir, 'kf');
	fs.mkdirSync(kf, { recursive: true });
	execFileSync('tar', ['-xJf', path.join(args.fixtures, 'demo-gw-kf.tar.xz'), '-C', kf, 'demo00.1.raw']);
	cases.push({ file: path.join(kf, 'demo00.1.raw'), label: 'one file of a KryoFlux set alone', want: null,
		first: /^demo00\.1\.raw is one file of the KryoFlux stream set demo00\.0\.raw\b.*all the files of the set at once, or the folder/ });
	for (const c of cases) {
		const shown = await pick(page, c.file);
		// The page names the file and what it reads, or what to do where
		// the core knows, then gives the command line's words; of a
		// sampler disk, the words alone.
		const [first, ...rest] = shown.alert.split('\n');
		if (c.first !== undefined) {
			check(c.first.test(first) && rest.join('\n') === (c.want || ''), `${c.label}: the page says what to do, then tonerip's words`,
				JSON.stringify(shown.alert));
		} else {
			if (!c.disk)
				c.want = `${refusal(path.basename(c.file))}\n${c.want}`;
			check(shown.alert === c.want, `${c.label}: the page says ${JSON.stringify(c.want)}`, JSON.stringify(shown.alert));
		}
		const hidden = await page.$eval('#disk', (e) => e.hidden);
		check(hidden, `${c.label}: no table is shown`);
	}
	// A disk without tones: shown, with a word that says so, and nothing
	// to download.
	const blank = fixture(dir, 'w30-blank.hfe.xz');
	if (blank !== null) {
		const shown = await pick(page, blank);
		const view = await page.evaluate(() => ({ notice: document.querySelector('#no-tones').textContent,
			download: getComputedStyle(document.querySelector('#download-all')).display, rows: document.querySelectorAll('#tones tbody tr').length }));
		check(shown.alert === '' && /no tones/.test(view.notice) && view.download === 'none' && view.rows === 0,
			'a disk without tones: says so, and offers no "Download all"', JSON.stringify({ ...shown, ...view }));
	}
}

async function checkPlayback(page, problems) {
	const before = problems.length;
	await page.click('#waves li button.play');
	await page.waitForSelector('#disk[data-audio-state="running"]', { timeout: WAIT_MS }).catch(() => {});
	const state = await page.$eval('#disk', (e) => e.dataset.audioState);
	check(state === 'running', 'playback: the AudioContext is running', `state ${state}`);
	const label = await page.$eval('#waves li button.play', (b) => b.textContent);
	check(label === 'Stop', 'playback: the play button turns into a stop button', label);
	await page.click('#waves li button.play');
	check(problems.length === before, 'playback: no error', problems.slice(before).join('; '));
}

// The pictures of the README: the demo disk, the switches off, the top of
// the page with the table; and the large view of a tone with its loop's
// seam.
async function screenshot(page) {
	await setSwitches(page, MODES[0]);
	await page.setViewport(DESKTOP);
	await page.evaluate(() => window.scrollTo(0, 0));
	await page.screenshot({ path: path.join(args.work, 'tonerip-page.png') });
	await page.click('#waves button.view[data-tone="14"]');
	await page.click('#zoom-loop');
	await page.evaluate(() => document.querySelector('#tone-view').scrollIntoView());
	await page.screenshot({ path: path.join(args.work, 'tonerip-tone.png') });
	await page.click('#tone-view-close');
}

// The disk's view on a desktop and a phone: nothing scrolls sideways but,
// on a desktop, the table's own frame, and on either the listing of
// tonerip -l, whose lines are kept as they are; the keyboard fits.
async function checkLayout(page) {
	const t = { check };
	const listing = (s) => s === 'pre#listing';
	await checkFits(t, page, DESKTOP, 'demo disk', (s) => listing(s) || s.endsWith('.table-wrap'));
	const wide = await checkKeyboardFits(t, page, DESKTOP);
	await checkFits(t, page, PHONE, 'demo disk', listing);
	const narrow = await checkKeyboardFits(t, page, PHONE);
	check(wide === 37 && narrow === 13, 'keyboard: three octaves on a desktop, one on a phone', `${wide} and ${narrow} keys`);
	await page.screenshot({ path: path.join(args.work, 'tonerip-page-phone.png') });
	await page.setViewport({ width: 1000, height: 900 });
}

async function main() {
	fs.mkdirSync(args.work, { recursive: true });
	const modes = MODES.filter((m) => m.options.every(optionKnown));
	for (const m of MODES)
		if (!modes.includes(m))
			console.log(`note: tonerip has no ${m.options.join(' ')} yet: mode ${m.name} skipped`);

	const { browser, profile } = await launch();
	const requests = [];
	const problems = [];
	try {
		const page = await openPage(browser, pathToFileURL(args.page).href, requests, problems);
		const download = await downloader(browser);

		const demo = await checkDisk(page, download, args.demo, 'demo disk', modes);
		if (modes.includes(MODES[2])) {
			const { files, nameOf } = exportAll(tonerip, args.demo, MODES[2], false);
			await checkSeams({ check }, page, files, nameOf, 'demo disk');
		}
		await checkPlayback(page, problems);
		await checkPolicy(page, problems);
		await screenshot(page);
		await checkLayout(page);

		const fixtures = scratch('fixtures');
		await checkMessages(page, fixtures);
		for (const packed of CONTAINER_FIXTURES) {
			const file = fixture(fixtures, packed);
			if (file !== null)
				await checkDisk(page, download, file, path.basename(file), modes);
		}
		const imd = path.join(fixtures, 'demo-libdsk.imd');
		if (fs.existsSync(imd)) {
			const damaged = await checkDisk(page, download, damagedImd(imd), 'damaged IMD file', modes, true);
			await page.screenshot({ path: path.join(args.work, 'tonerip-page-damaged.png'), fullPage: true });
			// The case does what it is for: -x warns of tone 14, -r of 14 and 22.
			check(JSON.stringify(damaged.warned) === '[1,2]', 'damaged IMD file: -x warns of one tone, -r of two',
				JSON.stringify(damaged.warned));
		}

		// The disk name's sector (cylinder 7 head 0, the ninth) read with
		// an error: the disk is listed, the name as read, with a warning.
		if (fs.existsSync(imd)) {
			const named = await checkDisk(page, download, damagedImd(imd, false, [[7, 0, 8]], 'name-damaged.imd'),
				'IMD file with a damaged name sector', modes);
			check(JSON.stringify(named.warned) === '[0,0]', 'IMD file with a damaged name sector: no tone warned of',
				JSON.stringify(named.warned));
		}
		// A flux file cut short, which loses its last cylinders: tone 48
		// of the demo disk lies there.
		const scp = path.join(fixtures, 'demo-gw.scp');
		if (fs.existsSync(scp)) {
			const cut = path.join(fixtures, 'cut.scp');
			fs.writeFileSync(cut, fs.readFileSync(scp).subarray(0, fs.statSync(scp).size - 3000000));
			const r = tonerip(['-l', 'cut.scp'], fixtures);
			check(r.status === 0 && latin1(r.err).includes(' damaged sectors, the first cylinder 7'), 'a cut SCP file: tonerip lists it with damage',
				latin1(r.err));
			await checkDisk(page, download, cut, 'a cut SCP file', modes, true);
			// In a ZIP archive, the SCP file is the disk, as it is alone.
			const zipped = path.join(fixtures, 'scp.zip');
			execFileSync('zip', ['-q', '-j', zipped, scp]);
			await checkDisk(page, download, scp, 'an SCP file in a ZIP archive', modes.slice(0, 1), false, tonerip, zipped);
		}

		// The demo disk's HFE file cut at 1,000,000 bytes: tones 21 to 23
		// lie wholly past the cut, so nothing of them is written.
		const hfe = path.join(fixtures, 'demo-gw-default.hfe');
		if (fs.existsSync(hfe)) {
			const cut = path.join(fixtures, 'cut.hfe');
			fs.writeFileSync(cut, fs.readFileSync(hfe).subarray(0, 1000000));
			const r = tonerip(['-x', cut, '11-48'], scratch('cut-hfe'));
			check(r.status === 1 && (latin1(r.err).match(/: not written: /g) || []).length === 3,
				'a cut HFE file: tonerip -x writes three tones fewer', latin1(r.err));
			await checkDisk(page, download, cut, 'a cut HFE file', modes, true);
			await setSwitches(page, modes[0]);
			await page.screenshot({ path: path.join(args.work, 'tonerip-page-cut.png'), fullPage: true });
		}

		const crossed = crossedNames(fixtures);
		await checkDisk(page, download, crossed, 'crossed names', modes);
		// The case does what it is for: of eight original tones, one
		// takes its second name and one finds both taken.
		const written = [...exported(crossed, [], ['11-48']).keys()];
		check(written.length === 7 && ['A.wav', '13A.wav', '14A.wav'].every((n) => written.includes(n)),
			'crossed names: tonerip -x writes A.wav, 13A.wav, 14A.wav and four more', written.join(' '));

		const w30 = w30Twin(fixtures);
		await checkDisk(page, download, w30, 'W-30 disk', modes);
		const w30Kind = latin1(tonerip(['-l', w30], args.work).out).split('\n')[0];
		check(w30Kind === "W-30 disk 'TONERIP DEMO'", 'W-30 disk: tonerip -l lists it as a W-30 disk', w30Kind);

		// The names disk, on Linux: the POSIX rule.
		const names = namesDisk(fixtures);
		await checkDisk(page, download, names, 'names disk', modes);
		if (modes.includes(MODES[2])) {
			const { files, nameOf } = exportAll(tonerip, names, MODES[2], false);
			await checkSeams({ check }, page, files, nameOf, 'names disk');
		}
		const posixNames = [...exported(names, [], ['11-48']).keys()].map(offeredForm);
		check(['PIANO_C4.wav', '12PIANO_C4.wav', '13PIANO_C4.wav', 'piano_c4.wav'].every((n) => posixNames.includes(n)),
			'names disk: tonerip -x gives three tones of one name three names', posixNames.join(' '));
		await checkDirection(page, names, '13', true, false);
		await checkDirection(page, names, '11', false, false); // its loop begins before its start point
		await checkDirection(page, names, '12', false, false); // its loop begins at its end point
		await checkDirection(page, names, '14', false, false); // one-shot
		await checkDirection(page, names, '23', false, true); // alternate
		await checkLoopPoints(page, names, '25');
		const macPage = await openPage(browser, pathToFileURL(args.page).href, requests, problems, MAC_AGENT);
		await checkMacNames(macPage, download, names);
		await macPage.close();

		// And on Windows, against tonerip.exe: the Windows rule.
		if (args.exe && fs.existsSync(args.exe)) {
			const windowsPage = await openPage(browser, pathToFileURL(args.page).href, requests, problems, WINDOWS_AGENT);
			await checkDisk(windowsPage, download, names, 'names disk on Windows', modes, false, windowsTonerip);
			await windowsPage.close();
		} else {
			console.log('note: no tonerip.exe (the windows preset builds it): the names disk on Windows skipped');
		}

		const full = await checkDisk(page, download, args.full, 'full disk', modes);
		check(full.lines === 32, 'full disk: 32 tones listed', `${full.lines}`);
		// The library: many disks at once, and the keyboard.
		await checkLibrary({ check, checkBytes, tonerip, latin1, exported, scratch, folderFiles, download, pick, damageReport,
			work: args.work, demo: args.demo, full: args.full, crossed,
			hfe: path.join(fixtures, 'demo-gw-default.hfe'), long: path.join(args.work, 'long-tone.img'),
			kryoflux: path.join(args.fixtures, 'demo-gw-kf.tar.xz'), scp: path.join(fixtures, 'demo-gw.scp') }, page);
		console.log(`page: ${fs.statSync(args.page).size} bytes`);
		console.log(`demo disk shown in ${demo.shownMs} ms`);
		console.log(`full disk of 32 tones shown in ${full.shownMs} ms, its ZIP made in ${full.zipMs.join(', ')}`);
	} finally {
		await browser.close();
		fs.rmSync(profile, { recursive: true, force: true });
	}
	// The page built with emscripten's assertions and stack overflow
	// check, over the disks that use the most of its stack.
	if (args.checked) {
		const { browser: b, profile: p } = await launch();
		try {
			const checkedPage = await openPage(b, pathToFileURL(args.checked).href, requests, problems);
			const d = await downloader(b);
			await checkDisk(checkedPage, d, args.demo, 'checked build: demo disk', modes.slice(0, 1));
			await checkDisk(checkedPage, d, namesDisk(scratch('checked')), 'checked build: names disk', modes.slice(0, 1));
			const scp = fixture(scratch('checked-scp'), 'demo-hxc.scp.xz');
			if (scp !== null)
				await checkDisk(checkedPage, d, scp, 'checked build: demo-hxc.scp', modes.slice(0, 1));
		} finally {
			await b.close();
			fs.rmSync(p, { recursive: true, force: true });
		}
	}

	const scp = fixture(scratch('memory'), 'demo-hxc.scp.xz');
	if (scp !== null)
		console.log(await checkMemory(scp, 'demo-hxc.scp', true));
	if (args.big)
		console.log(await checkMemory(args.big, path.basename(args.big), false));
	console.log(await checkOverlappingArchive());

	check(requests.length === 0, 'no request left the machine', requests.join(' '));
	check(problems.length === 0, 'no error in the console', problems.join('; '));
	console.log(`${passed} passed, ${failed} failed`);
	process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((e) => {
	console.log(`FAIL ${e.stack || e}`);
	console.log(`${passed} passed, ${failed + 1} failed`);
	process.exitCode = 1;
});
