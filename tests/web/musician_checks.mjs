// The page as a musician uses it, in headless Chromium: what fits a
// phone's width and a desktop's, the keyboard that fits and shifts by
// octaves, a tone played from the catalogue as its disk's view plays it,
// the way back to the catalogue as it was left, the loop's seam against
// the samples of the file tonerip -s -x writes, and the pictures of the
// README.
import path from 'node:path';
import { rowsOf } from './library_checks.mjs';

export const PHONE = { width: 375, height: 800 };
export const DESKTOP = { width: 1280, height: 900 };
const WAIT_MS = 20000;

// The elements that scroll sideways (their content wider than their box,
// and their overflow one that scrolls), by a short description.
function sidewaysScrollers(page) {
	return page.evaluate(() => Array.from(document.querySelectorAll('body *')).filter((e) => {
		const x = getComputedStyle(e).overflowX;
		return (x === 'auto' || x === 'scroll') && e.scrollWidth > e.clientWidth + 1 && e.getClientRects().length > 0;
	}).map((e) => `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}${e.className ? `.${e.className}` : ''}`));
}

// At the size, nothing scrolls sideways but what allowed() lets; the page
// itself is no wider than the window.
export async function checkFits(t, page, size, label, allowed = () => false) {
	await page.setViewport(size);
	const width = await page.evaluate(() => document.documentElement.scrollWidth);
	t.check(width <= size.width, `${label} at ${size.width} px: the page is no wider than the window`, `${width} px`);
	const scrollers = (await sidewaysScrollers(page)).filter((s) => !allowed(s));
	t.check(scrollers.length === 0, `${label} at ${size.width} px: nothing scrolls sideways`, scrollers.join(' '));
}

// Every cell named, by its column's name, lies inside the window's width.
async function cellsInside(page, id, columns, width) {
	await rowsOf(page, id);
	return page.$eval(`#${id}`, (table, names, w) => {
		const out = [];
		for (const tr of table.tBodies[0].rows)
			for (const cell of tr.cells) {
				const name = cell.dataset.label;
				const box = cell.getBoundingClientRect();
				if (names.includes(name) && (box.left < 0 || box.right > w || box.width === 0))
					out.push(`${name} "${cell.textContent}" at ${Math.round(box.left)} to ${Math.round(box.right)}`);
			}
		return out;
	}, columns, width);
}

// The catalogue on a phone: the name, the key and the disk of every tone,
// the path, kind and name of every disk in the window's width; and on a
// desktop, no table of it wider than its frame (no cell cut off).
export async function checkCatalogueLayout(t, page, work) {
	await checkFits(t, page, PHONE, 'library');
	for (const [id, columns] of [['library-tones', ['Name', 'Key', 'Disk']], ['library-disks', ['Kind', 'Disk name']]]) {
		const outside = await cellsInside(page, id, columns, PHONE.width);
		t.check(outside.length === 0, `library at 375 px: ${columns.join(', ')} of every row of ${id} are in the window`,
			outside.slice(0, 3).join('; '));
	}
	const paths = await page.$$eval('#library-disks tbody th', (ths) => ths.filter((th) => {
		const box = th.getBoundingClientRect();
		return box.left < 0 || box.right > 375;
	}).length);
	t.check(paths === 0, 'library at 375 px: every disk\'s path is in the window', `${paths} outside`);
	await page.evaluate(() => document.querySelector('#library').scrollIntoView());
	await page.screenshot({ path: path.join(work, 'tonerip-phone.png') });
	await checkFits(t, page, DESKTOP, 'library', () => false);
}

// The keyboard at a size: no wider than its place, its own key on it,
// and shifted an octave up and back by its button and by the arrow keys.
export async function checkKeyboardFits(t, page, size) {
	await page.setViewport(size);
	await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 250))); // the page redraws after a resize
	const k = await page.$eval('#keyboard', (board) => {
		const box = board.getBoundingClientRect();
		const unity = board.querySelector('.key.unity');
		const u = unity === null ? null : unity.getBoundingClientRect();
		return { scroll: board.scrollWidth - board.clientWidth, right: box.right, keys: board.children.length,
			low: Number(board.firstElementChild.dataset.note), unityIn: u !== null && u.left >= box.left && u.right <= box.right + 1 };
	});
	t.check(k.scroll <= 0 && k.right <= size.width && k.unityIn,
		`keyboard at ${size.width} px: fits its width, the tone's own key on it`, JSON.stringify(k));
	const low = () => page.$eval('#keyboard', (board) => Number(board.firstElementChild.dataset.note));
	await page.click('#octave-up');
	const up = await low();
	await page.evaluate(() => document.activeElement && document.activeElement.blur());
	await page.keyboard.press('ArrowLeft');
	const back = await low();
	t.check(up === k.low + 12 && back === k.low, `keyboard at ${size.width} px: an octave up by its button and down by the arrow key`,
		`${k.low}, ${up}, ${back}`);
	return k.keys;
}

// What the page last handed Web Audio: the instrumented start of
// openPage's AudioBufferSourceNode.
const lastPlayed = (page) => page.evaluate(() => window.playedFrames.at(-1));

async function playedBy(page, selector, before) {
	await page.click(selector);
	await page.waitForFunction((n) => window.playedFrames.length > n, { timeout: WAIT_MS }, before);
	const played = await lastPlayed(page);
	await page.click(selector); // and stopped again
	return played;
}

// A tone played from its catalogue row, then from its disk's view: the
// same frames, rate and loop.  Then the way back: the search, the rows
// and the scroll place as they were, by the view's button and by the
// browser's.
export async function checkPlayAndBack(t, page, diskPath, number) {
	await page.setViewport(DESKTOP);
	await page.click('#library-search', { clickCount: 3 });
	await page.type('#library-search', 'demo');
	const rows = await rowsOf(page, 'library-tones');
	const at = rows.findIndex((r) => r[0] === number && r[3].startsWith(diskPath));
	t.check(at >= 0, `catalogue: tone ${number} of ${diskPath} is found`, JSON.stringify(rows.slice(0, 3)));
	if (at < 0)
		return;
	const n = await page.evaluate(() => window.playedFrames.length);
	const fromRow = await playedBy(page, `#library-tones tbody tr:nth-child(${at + 1}) button.play`, n);
	await page.evaluate(() => window.scrollTo(0, 200));
	const left = await page.evaluate(() => ({ y: window.scrollY, search: document.querySelector('#library-search').value,
		rows: document.querySelector('#library-tones').dataset.total }));
	const open = async () => {
		await page.$eval('#disk', (d) => { delete d.dataset.shownMs; });
		await page.click(`#library-tones tbody tr:nth-child(${at + 1}) th button.link`);
		await page.waitForFunction(() => document.querySelector('#disk').dataset.shownMs !== undefined, { timeout: WAIT_MS });
	};
	await open();
	const hidden = await page.$eval('#library', (l) => l.hidden);
	t.check(hidden, 'catalogue: a disk opened from it shows alone');
	const fromView = await playedBy(page, `#waves button.play[data-tone="${number}"]`, await page.evaluate(() => window.playedFrames.length));
	t.check(JSON.stringify(fromRow) === JSON.stringify(fromView),
		`catalogue: tone ${number} plays from its row as from its disk's view (frames, rate, loop)`,
		`${JSON.stringify(fromRow).slice(0, 200)} against ${JSON.stringify(fromView).slice(0, 200)}`);
	const back = async (how, go) => {
		await go();
		await page.waitForFunction(() => !document.querySelector('#library').hidden, { timeout: WAIT_MS });
		const now = await page.evaluate(() => ({ y: window.scrollY, search: document.querySelector('#library-search').value,
			rows: document.querySelector('#library-tones').dataset.total }));
		const disk = await page.$eval('#disk', (d) => d.hidden);
		t.check(JSON.stringify(now) === JSON.stringify(left) && disk, `catalogue: back by ${how} keeps the search and the scroll place`,
			`${JSON.stringify(now)} against ${JSON.stringify(left)}`);
	};
	await back('the view\'s button', () => page.click('#back'));
	await open();
	await back('the browser\'s back button', () => page.goBack());
	await page.click('#library-search', { clickCount: 3 });
	await page.keyboard.press('Backspace');
}

// The loop of the file tonerip -s -x writes: its first sample and its
// last (included), from the smpl chunk; null for a file without a loop.
function chunkAt(wav, want) {
	for (let at = 12; at + 8 <= wav.length;) {
		const size = wav.readUInt32LE(at + 4);
		if (wav.toString('latin1', at, at + 4) === want)
			return at + 8;
		at += 8 + size + (size & 1);
	}
	return -1;
}

function smplLoop(wav) {
	const at = chunkAt(wav, 'smpl');
	if (at < 0 || wav.readUInt32LE(at + 28) === 0)
		return null;
	return { type: wav.readUInt32LE(at + 40), start: wav.readUInt32LE(at + 44), end: wav.readUInt32LE(at + 48) };
}

// The seams the page should show for the file's loop, from its samples:
// for a forward loop, the samples up to the loop's last next to those
// from its first; for an alternate one (smpl type 1), the turn at its
// end and the turn at its start.
function wantSeams(wav, loop) {
	const data = chunkAt(wav, 'data');
	const sample = (i) => wav.readInt16LE(data + 2 * i);
	const run = (from, count, step) => Array.from({ length: count }, (_, i) => sample(from + i * step));
	const n = Math.min(48, loop.end - loop.start + 1);
	if (loop.type !== 1)
		return [{ before: run(loop.end - n + 1, n, 1), after: run(loop.start, n, 1) }];
	const back = Math.min(n, loop.end - loop.start);
	return [{ before: run(loop.end - n + 1, n, 1), after: run(loop.end - 1, back, -1) },
		{ before: run(loop.start + back, back, -1), after: run(loop.start, n, 1) }];
}

// Each tone's large view: its seams' samples are the file's samples at
// its loop points; a tone the file holds no loop for has none.  The view
// zooms in about its middle.
export async function checkSeams(t, page, files, nameOf, label) {
	for (const [number, name] of nameOf) {
		const wav = files.get(name);
		if (wav === undefined)
			continue;
		await page.click(`#waves button.view[data-tone="${number}"]`);
		const shown = await page.$$eval('#seams canvas', (cs) => cs.map((c) => ({ before: JSON.parse(c.dataset.before),
			after: JSON.parse(c.dataset.after) })));
		const loop = smplLoop(wav);
		const want = loop === null ? [] : wantSeams(wav, loop);
		t.check(JSON.stringify(shown) === JSON.stringify(want), `${label}: tone ${number}'s seams are the samples of -s at its loop`,
			`${JSON.stringify(shown).slice(0, 160)} against ${JSON.stringify(want).slice(0, 160)}`);
	}
	const whole = await page.$eval('#tone-view-wave', (c) => Number(c.dataset.count));
	await page.click('#zoom-in');
	const zoomed = await page.$eval('#tone-view-wave', (c) => ({ from: Number(c.dataset.from), count: Number(c.dataset.count) }));
	t.check(zoomed.count === Math.round(whole / 2) && zoomed.from === Math.round(whole / 4), `${label}: the large view zooms in about its middle`,
		`${whole} samples, then ${JSON.stringify(zoomed)}`);
}
