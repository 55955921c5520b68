// tonerip.html in headless Chromium, held to the command line: the page is
// opened from file://, disk files are picked in it as a user picks them,
// and what it shows and saves is compared with what the real tonerip
// prints and writes for the same files.
//
//   node browser_test.mjs --page tonerip.html --work DIR --chromium PATH
//        --tonerip PATH --demo demo.img --full full-disk.img [--fixtures DIR]
//
// For every disk: the title and the table against tonerip -l, the page's
// own copy of the listing byte for byte, every tone's download and every
// member of the "Download all" ZIP against tonerip -x in an empty folder,
// once for each mode of MODES.  Besides: a damaged file and a file that is
// no disk show the command line's words, playback starts, the page fits a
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

// What tonerip writes for the operands in an empty folder.
function exported(image, options, operands) {
	const dir = scratch('cli');
	const r = tonerip([...options, '-x', image, ...operands], dir);
	if (r.status !== 0)
		throw new Error(`tonerip ${options.join(' ')} -x ${image}: status ${r.status}: ${r.err}`);
	return folderFiles(dir);
}

function optionKnown(option) {
	return tonerip([option, '-h'], args.work).status === 0;
}

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

// The HFE fixture, as the decoder of this tree reads it: Greaseweazle
// writes 0xFF ("unknown") in the header's track-encoding byte, which an
// older decoder refuses; then the byte is set to 0 (ISO/IBM MFM), which
// is what the tracks hold.
const HFE_ENCODING_AT = 11;
function hfeFixture(dir) {
	const source = path.join(args.fixtures, 'demo-gw-default.hfe.xz');
	if (!fs.existsSync(source)) {
		console.log(`note: ${source} not found: the HFE file is skipped`);
		return null;
	}
	const file = path.join(dir, 'demo.hfe');
	fs.writeFileSync(file, execFileSync('xz', ['-dc', source], { maxBuffer: 1 << 26 }));
	if (tonerip(['-l', file], dir).status !== 0) {
		const bytes = fs.readFileSync(file);
		bytes[HFE_ENCODING_AT] = 0;
		fs.writeFileSync(file, bytes);
		console.log('note: this decoder refuses HFE encoding byte 0xFF: the fixture is read with 0');
	}
	return file;
}

function imdFixture(dir) {
	const source = path.join(args.fixtures, 'demo-libdsk.imd.xz');
	if (!fs.existsSync(source))
		return null;
	const file = path.join(dir, 'demo.imd');
	fs.writeFileSync(file, execFileSync('xz', ['-dc', source], { maxBuffer: 1 << 26 }));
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
		document.querySelector('#raw').checked = m.raw;
		document.querySelector('#loop-key').checked = m.loopAndKey;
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

async function checkDownloads(page, download, image, mode, label) {
	const numbers = await page.$$eval('#waves li .tone-title', (hs) => hs.map((h) => h.textContent.slice(0, 2)));
	const buttons = await page.$$('#waves li button.save');
	for (let i = 0; i < buttons.length; i++) {
		const want = exported(image, mode.options, [numbers[i]]);
		const got = await download(() => buttons[i].click(), `${label} ${mode.name}: tone ${numbers[i]}`);
		const [name, bytes] = [...want][0];
		check(got.name === name, `${label} ${mode.name}: tone ${numbers[i]} is saved as ${name}`, `saved as ${got.name}`);
		checkBytes(got.bytes, bytes, `${label} ${mode.name}: tone ${numbers[i]} has the bytes of tonerip`);
	}

	const wantAll = exported(image, mode.options, ['11-48']);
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

async function checkDisk(page, download, image, label, modes) {
	const shown = await pick(page, image);
	check(shown.alert === '', `${label}: shown without a message`, shown.alert);
	const lines = await checkListing(page, image, label);
	const times = { shownMs: shown.shownMs, lines, zipMs: [] };
	for (const mode of modes) {
		await setSwitches(page, mode);
		times.zipMs.push(`${await checkDownloads(page, download, image, mode, label)} ms (${mode.name})`);
	}
	return times;
}

// A damaged file and one that is no disk: the page says what tonerip says.
async function checkMessages(page, dir) {
	const hfe = hfeFixture(dir);
	const cases = [];
	if (hfe !== null) {
		const cut = path.join(dir, 'cut.hfe');
		fs.writeFileSync(cut, fs.readFileSync(hfe).subarray(0, 30000));
		const r = tonerip(['-l', 'cut.hfe'], dir);
		cases.push({ file: cut, label: 'a cut-off HFE file', want: latin1(r.err).trimEnd() });
	}
	const notDisk = path.join(dir, 'notes.txt');
	fs.writeFileSync(notDisk, 'not a disk\n');
	cases.push({ file: notDisk, label: 'a file that is no disk', want: latin1(tonerip(['-l', 'notes.txt'], dir).out).trimEnd() });
	for (const c of cases) {
		const shown = await pick(page, c.file);
		check(shown.alert === c.want, `${c.label}: the page says ${JSON.stringify(c.want)}`, JSON.stringify(shown.alert));
		const hidden = await page.$eval('#disk', (e) => e.hidden);
		check(hidden, `${c.label}: no table is shown`);
	}
	return hfe;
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
		const hfe = await checkMessages(page, fixtures);
		if (hfe !== null)
			await checkDisk(page, download, hfe, 'HFE file', modes);
		const imd = imdFixture(fixtures);
		if (imd !== null)
			await checkDisk(page, download, imd, 'IMD file', modes);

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
