// tonerip.html in headless Chromium, held to the command line: the page is
// opened from file://, disk files are picked in it as a user picks them,
// and what it shows and saves is compared with what the real tonerip
// prints and writes for the same files.
//
//   node browser_test.mjs --page tonerip.html --work DIR --chromium PATH
//        --tonerip PATH --demo demo.img --full full-disk.img [--fixtures DIR]
//
// For every disk: the title and the table against tonerip -l, the page's
// own copy of the listing byte for byte, the warnings of damaged sectors
// against those of tonerip -l and -x, every tone's download and every
// member of the "Download all" ZIP against tonerip -x in an empty folder,
// once for each mode of MODES.  Besides: files that cannot be decoded and
// a file that is no disk show the command line's words, playback starts, the page fits a
// phone's width, and no request leaves file: and data: (and the blob: URLs
// of the page's own downloads).  Prints the times the page took and ends
// with "N passed, N failed".
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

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

// The files of a folder by name, as bytes.
function folderFiles(dir) {
	const files = new Map();
	for (const name of fs.readdirSync(dir).sort())
		files.set(name, fs.readFileSync(path.join(dir, name)));
	return files;
}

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
	return { browser, profile };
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

async function openPage(browser, pageUrl, requests, problems) {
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

async function checkListing(page, image, label) {
	const listing = latin1(tonerip(['-l', image], args.work).out);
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

async function checkDownloads(page, download, image, mode, label, damaged) {
	const numbers = await page.$$eval('#waves li .tone-title', (hs) => hs.map((h) => h.textContent.slice(0, 2)));
	const buttons = await page.$$('#waves li button.save');
	for (let i = 0; i < buttons.length; i++) {
		const want = exported(image, mode.options, [numbers[i]], damaged);
		const got = await download(() => buttons[i].click(), `${label} ${mode.name}: tone ${numbers[i]}`);
		const [name, bytes] = [...want][0];
		check(got.name === name, `${label} ${mode.name}: tone ${numbers[i]} is saved as ${name}`, `saved as ${got.name}`);
		checkBytes(got.bytes, bytes, `${label} ${mode.name}: tone ${numbers[i]} has the bytes of tonerip`);
	}

	const wantAll = exported(image, mode.options, ['11-48'], damaged);
	const zip = await download(() => page.click('#download-all'), `${label} ${mode.name}: the ZIP`);
	const again = await download(() => page.click('#download-all'), `${label} ${mode.name}: the ZIP again`);
	checkBytes(again.bytes, zip.bytes, `${label} ${mode.name}: the ZIP comes out the same twice`);
	const unpacked = scratch('unzip');
	const zipFile = path.join(unpacked, '..', `${path.basename(unpacked)}.zip`);
	fs.writeFileSync(zipFile, zip.bytes);
	const test = spawnSync('unzip', ['-tq', zipFile]);
	check(test.status === 0, `${label} ${mode.name}: unzip -t finds the ZIP sound`, latin1(test.stdout));
	spawnSync('unzip', ['-q', zipFile, '-d', unpacked]);
	const gotAll = folderFiles(unpacked);
	check(JSON.stringify([...gotAll.keys()]) === JSON.stringify([...wantAll.keys()]),
		`${label} ${mode.name}: the ZIP holds the files of tonerip -x 11-48`,
		`${[...gotAll.keys()]} against ${[...wantAll.keys()]}`);
	for (const [name, bytes] of wantAll)
		if (gotAll.has(name))
			checkBytes(gotAll.get(name), bytes, `${label} ${mode.name}: ${name} in the ZIP`);
	return page.$eval('#disk', (e) => Number(e.dataset.zipMs));
}

async function checkDisk(page, download, image, label, modes, damaged = false) {
	const shown = await pick(page, image);
	check(shown.alert === '', `${label}: shown without a message`, shown.alert);
	const lines = await checkListing(page, image, label);
	const warned = await checkWarnings(page, image, label, modes);
	const times = { shownMs: shown.shownMs, lines, warned, zipMs: [] };
	for (const mode of modes) {
		await setSwitches(page, mode);
		times.zipMs.push(`${await checkDownloads(page, download, image, mode, label, damaged)} ms (${mode.name})`);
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
			[li.querySelector('.tone-title').textContent.slice(0, 2), li.querySelector('.tone-warning').textContent]));
		for (const [number, text] of got)
			check(text === (want.get(number) || ''), `${label} ${mode.name}: tone ${number} has the warning of tonerip`,
				`${JSON.stringify(text)} against ${JSON.stringify(want.get(number) || '')}`);
		warned.push(want.size);
	}
	return warned;
}

// A damaged file and one that is no disk: the page says what tonerip says.
async function checkMessages(page, dir) {
	const hfe = fixture(dir, 'demo-gw-default.hfe.xz');
	const swapped = fixture(dir, 'demo-gw-sides-swapped.hfe.xz');
	const cases = [];
	if (swapped !== null) {
		const r = tonerip(['-l', path.basename(swapped)], dir);
		cases.push({ file: swapped, label: 'an HFE file whose sides are swapped', want: latin1(r.err).trimEnd() });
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
	const imd = fixture(dir, 'demo-libdsk.imd.xz');
	if (imd !== null) {
		const file = damagedImd(imd, true);
		const r = tonerip(['-l', path.basename(file)], dir);
		check(latin1(r.out) === 'Unknown disk\n' && r.err.length > 0, 'a damaged IMD file that is no disk: tonerip warns of it',
			`${JSON.stringify(latin1(r.out))} ${JSON.stringify(latin1(r.err))}`);
		cases.push({ file, label: 'a damaged IMD file that is no disk', want: latin1(Buffer.concat([r.out, r.err])).trimEnd() });
	}
	for (const c of cases) {
		const shown = await pick(page, c.file);
		check(shown.alert === c.want, `${c.label}: the page says ${JSON.stringify(c.want)}`, JSON.stringify(shown.alert));
		const hidden = await page.$eval('#disk', (e) => e.hidden);
		check(hidden, `${c.label}: no table is shown`);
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

// The picture of the README: the demo disk, the switches off, the top of
// the page with the table and the first waveforms.
async function screenshot(page) {
	await setSwitches(page, MODES[0]);
	await page.setViewport({ width: 1000, height: 1080 });
	await page.evaluate(() => window.scrollTo(0, 0));
	await page.screenshot({ path: path.join(args.work, 'tonerip-page.png') });
}

async function checkLayout(page) {
	await page.setViewport({ width: 375, height: 800 });
	const width = await page.evaluate(() => document.documentElement.scrollWidth);
	check(width <= 375, 'a phone-sized window: the page is no wider than the window', `${width} px`);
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
		await checkPlayback(page, problems);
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
		}

		const crossed = crossedNames(fixtures);
		await checkDisk(page, download, crossed, 'crossed names', modes);
		// The case does what it is for: of eight original tones, one
		// takes its second name and one finds both taken.
		const written = [...exported(crossed, [], ['11-48']).keys()];
		check(written.length === 7 && ['A.wav', '13A.wav', '14A.wav'].every((n) => written.includes(n)),
			'crossed names: tonerip -x writes A.wav, 13A.wav, 14A.wav and four more', written.join(' '));

		const full = await checkDisk(page, download, args.full, 'full disk', modes);
		check(full.lines === 32, 'full disk: 32 tones listed', `${full.lines}`);
		console.log(`page: ${fs.statSync(args.page).size} bytes`);
		console.log(`demo disk shown in ${demo.shownMs} ms`);
		console.log(`full disk of 32 tones shown in ${full.shownMs} ms, its ZIP made in ${full.zipMs.join(', ')}`);
	} finally {
		await browser.close();
		fs.rmSync(profile, { recursive: true, force: true });
	}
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
