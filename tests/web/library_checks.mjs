// The page's library in headless Chromium, held to the command line: a
// folder of disks (some in a ZIP inside a ZIP, two the same, a text file,
// a cut HFE file, a raw image cut off inside its directory) picked as a
// folder; the catalogue's rows and its search
// against tonerip -l of each file; "Download all" member for member and
// byte for byte against tonerip -x FILE 11-48 of each disk; the keyboard's
// playback rates; the time for 200 raw images; the narrow layout.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DESKTOP, checkCatalogueLayout, checkPlayAndBack } from './musician_checks.mjs';

const DISK_NAME_OFFSET = 0x10C33;
const DISK_NAME_BYTES = 12;
const DIRECTORY_OFFSET = 0x10E00;
const REC_ORIGINAL_KEY = 12;
const LIBRARY_IMAGES = 200;
const WAIT_MS = 60000;

const refusal = (name) => `${name}: not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)`;

// The demo disk under another disk name (and, with key, tone 11 of
// another original key): a disk of its own.
function variant(demo, name, key) {
	const image = fs.readFileSync(demo);
	image.write(name.padEnd(DISK_NAME_BYTES).slice(0, DISK_NAME_BYTES), DISK_NAME_OFFSET, 'latin1');
	if (key !== undefined)
		image[DIRECTORY_OFFSET + REC_ORIGINAL_KEY] = key;
	return image;
}

function put(file, bytes) {
	fs.mkdirSync(path.dirname(file), { recursive: true });
	fs.writeFileSync(file, bytes);
	return file;
}

// The folder of the test, and where each of its files is as a file of its
// own for tonerip: { dir, files: [{ path (as the page names it), file }] }.
function makeLibrary(t, root) {
	const dir = path.join(root, 'lib');
	const loose = path.join(root, 'loose');
	const files = [];
	const add = (rel, bytes) => files.push({ path: `lib/${rel}`, file: put(path.join(dir, rel), bytes) });
	const member = (rel, bytes) => {
		const file = put(path.join(loose, rel), bytes);
		return file;
	};
	add('DISK_001.IMG', fs.readFileSync(t.demo));
	add('copy/DISK_001.IMG', fs.readFileSync(t.demo));
	add('DISK_002.IMG', fs.readFileSync(t.full));
	add('crossed.img', fs.readFileSync(t.crossed));
	add('notes.txt', 'not a disk\n');
	add('cut.hfe', fs.readFileSync(t.hfe).subarray(0, 30000));
	// Cut at 1,000,000 bytes: a disk listed with damage, three of its
	// tones not written.
	add('damaged.hfe', fs.readFileSync(t.hfe).subarray(0, 1000000));
	// A sampler disk all the same: tonerip -l gives its kind alone.
	add('cut-directory.img', fs.readFileSync(t.demo).subarray(0, DIRECTORY_OFFSET + 100));
	// Names past ASCII, which tonerip -c and -a walk by their UTF-8 bytes:
	// U+FB01 (a ligature) before U+1D400 (a mathematical letter), though
	// not as UTF-16 code units.  Both have a glyph in the fonts the
	// pictures are made with.
	add('variants/\u{1d400}6.IMG', variant(t.demo, 'KEY 128', 128));
	add('variants/\u{fb01}7.IMG', variant(t.full, 'VARIANT 7'));
	// The demo disk as a KryoFlux stream set, its 160 files loose in kf/;
	// the set is named by its first file, as tonerip -l names it.
	fs.mkdirSync(path.join(dir, 'kf'), { recursive: true });
	execFileSync('tar', ['-xJf', t.kryoflux, '-C', path.join(dir, 'kf')]);
	files.push({ path: 'lib/kf/demo00.0.raw', file: path.join(dir, 'kf', 'demo00.0.raw') });
	// One file of the set alone in a folder of its own: the page asks for
	// the others.
	fs.mkdirSync(path.join(dir, 'lone'));
	fs.copyFileSync(path.join(dir, 'kf', 'demo05.0.raw'), path.join(dir, 'lone', 'demo05.0.raw'));
	// archive.zip: inner/DISK_003.IMG deflated, and nested.zip holding
	// DISK_004.IMG and the long tone's disk, stored.
	const v3 = member('archive/inner/DISK_003.IMG', variant(t.demo, 'VARIANT 3'));
	const v4 = member('nested/DISK_004.IMG', variant(t.demo, 'VARIANT 4'));
	const long = member('nested/long-tone.img', fs.readFileSync(t.long));
	execFileSync('zip', ['-q', '-0', '../archive/nested.zip', 'DISK_004.IMG', 'long-tone.img'], { cwd: path.join(loose, 'nested') });
	execFileSync('zip', ['-q', '-r', path.join(dir, 'archive.zip'), 'inner', 'nested.zip'], { cwd: path.join(loose, 'archive') });
	files.push({ path: 'lib/archive.zip/inner/DISK_003.IMG', file: v3 },
		{ path: 'lib/archive.zip/nested.zip/DISK_004.IMG', file: v4 },
		{ path: 'lib/archive.zip/nested.zip/long-tone.img', file: long });
	return { dir, files };
}

// What the command line says of a file: its listing's kind, name and
// tone lines, its reason when refused, and whether it is a sampler disk
// (listed with its kind, even without its directory).
function cliView(t, file) {
	const [dir, name] = [path.dirname(file), path.basename(file)];
	const r = t.tonerip(['-l', name], dir);
	const listing = t.latin1(r.out);
	const first = listing.split('\n')[0];
	const m = /^(.* disk) '(.*)'$/.exec(first);
	const lines = listing.split('\n').slice(1).filter((l) => l !== '');
	const tones = lines.map((l) => /^(\d\d): '(.*)' (origtone|subtone)/.exec(l))
		.map((x) => ({ number: x[1], name: x[2], subtone: x[3] === 'subtone' }));
	// What -x 11-48 says of its tones: those warned of, by number, and
	// how many are not written.
	const x = t.latin1(t.tonerip(['-x', file, '11-48'], t.scratch('library-cli')).err).split('\n');
	const warned = x.map((l) => /^tonerip: [^:]*: tone (\d\d) /.exec(l)).filter((w) => w !== null).map((w) => w[1]);
	const unwritten = x.filter((l) => / \(.*\): not written: /.test(l) || /^tonerip: [^:]*\.wav: /.test(l)).length;
	return { disk: r.status === 0 && first !== 'Unknown disk', kind: m ? m[1] : first, name: m ? m[2] : '', tones,
		err: t.latin1(r.err).trimEnd(), listing, warned, unwritten };
}

// The damage cell of a disk's row: tonerip -l's warning, and how many of
// its tones tonerip -x warns of and does not write.
function damageCell(name, v) {
	const listed = v.err.replace(`tonerip: ${name}: `, '');
	const tones = v.warned.length === 0 && v.unwritten === 0 ? ''
		: `${v.warned.length} of ${v.tones.length} tones damaged, ${v.unwritten} not written`;
	return [listed, tones].filter((x) => x !== '').join('; ');
}

// Two raw images are the same disk when their bytes are; the KryoFlux
// set's decoded image is not the same as any other (it covers the whole
// disk, the demo image ends after its last segment).
function sameDisk(a, b) {
	const raw = (f) => !f.path.includes('/kf/');
	return raw(a) && raw(b) && Buffer.compare(fs.readFileSync(a.file), fs.readFileSync(b.file)) === 0;
}

async function pickFolder(page, dir) {
	await page.$eval('#library', (l) => { delete l.dataset.catalogueMs; });
	const input = await page.$('#folder');
	await input.uploadFile(dir);
	await page.waitForFunction(() => document.querySelector('#library').dataset.catalogueMs !== undefined ||
		document.querySelector('#alert').textContent !== '', { timeout: WAIT_MS });
	return page.evaluate(() => ({
		alert: document.querySelector('#alert').textContent,
		ms: Number(document.querySelector('#library').dataset.catalogueMs),
		readMs: Number(document.querySelector('#library').dataset.readMs),
	}));
}

// A table's rows as text, each cell's own (the first cell's that of its
// link), once the table has built them all: it builds them as they are
// scrolled to.
export async function rowsOf(page, id) {
	await page.$eval(`#${id}`, async (table) => {
		const total = Number(table.dataset.total);
		for (let tries = 0; table.tBodies[0].rows.length < total && tries < 1000; tries++) {
			table.tBodies[0].lastElementChild.scrollIntoView();
			await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 10)));
		}
	});
	return page.$$eval(`#${id} tbody tr`, (trs) => trs.map((tr) => Array.from(tr.cells, (c) =>
		(c.querySelector('button.link') || c).textContent)));
}

// Which file of a disk's files the catalogue shows: one given loose before
// one out of an archive, then the shorter path, then the first.
const shownFile = (g) => [...g].sort((a, b) => a.path.includes('.zip/') - b.path.includes('.zip/') || a.path.length - b.path.length)[0];
const toneCount = (tones) => {
	const subtones = tones.filter((x) => x.subtone).length;
	const originals = String(tones.length - subtones);
	return subtones === 0 ? originals : `${originals}, ${subtones} subtone${subtones === 1 ? '' : 's'}`;
};

async function checkCatalogue(t, page, lib) {
	const shown = await pickFolder(page, lib.dir);
	t.check(shown.alert === '', 'library: catalogued without a message', shown.alert);
	for (const f of lib.files)
		f.view = cliView(t, f.file);

	// The disks: one row per disk, the paths of the same disk together.
	const disks = lib.files.filter((f) => f.view.disk);
	const groups = [];
	for (const f of disks) {
		const g = groups.find((x) => sameDisk(x[0], f));
		if (g)
			g.push(f);
		else
			groups.push([f]);
	}
	const rows = await rowsOf(page, 'library-disks');
	t.check(rows.length === groups.length, `library: ${groups.length} disk rows`, `${rows.length}: ${JSON.stringify(rows)}`);
	const twice = groups.filter((g) => g.length > 1);
	t.check(twice.length === 1 && twice[0].length === 2, 'library: the demo disk and its copy are one row',
		JSON.stringify(groups.map((g) => g.map((f) => f.path))));
	for (const g of groups) {
		const row = rows.find((r) => g.some((f) => r[0].startsWith(`${f.path}`)));
		const label = `library: ${g[0].path}`;
		if (!row) {
			t.check(false, `${label}: has a row`, JSON.stringify(rows.map((r) => r[0])));
			continue;
		}
		const v = shownFile(g).view;
		t.check(g.every((f) => row[0].includes(f.path)), `${label}: the row names every path of the disk`, row[0]);
		t.check(row[0].startsWith(`${shownFile(g).path}`) && (g.length === 1 || row[0].startsWith(`${shownFile(g).path} (also `)),
			`${label}: the row shows the loose file of shortest path first`, row[0]);
		const damage = damageCell(path.basename(shownFile(g).file), v);
		t.check(JSON.stringify(row.slice(1)) === JSON.stringify([v.kind, v.name, toneCount(v.tones), damage]),
			`${label}: kind, name, tones (subtones apart) and damage as tonerip -l and -x`, JSON.stringify(row));
	}

	// The tones: every line of every disk's listing, once per disk, the
	// subtones left out until the box is cleared; each says what it is.
	const subtonesBox = '#library-originals';
	const wantAll = groups.flatMap((g) => g[0].view.tones.map((x) => ({ ...x, disk: g[0] })));
	const wantTones = wantAll.filter((x) => !x.subtone);
	t.check(wantAll.length > wantTones.length, 'library: the case holds subtones');
	for (const [want, label] of [[wantTones, 'original tones'], [wantAll, 'tones and subtones']]) {
		if (want === wantAll)
			await page.click(subtonesBox);
		const toneRows = await rowsOf(page, 'library-tones');
		t.check(toneRows.length === want.length, `library: ${want.length} rows of ${label}`, `${toneRows.length}`);
		const gotTones = toneRows.map((r) => `${r[0]} ${r[1]} ${r[4].startsWith('subtone of ')}`).sort();
		const listed = want.map((x) => `${x.number} ${x.name} ${x.subtone}`).sort();
		t.check(JSON.stringify(gotTones) === JSON.stringify(listed), `library: the ${label} are those of tonerip -l, of their kind`,
			`${gotTones.slice(0, 5)} against ${listed.slice(0, 5)}`);
		t.check(toneRows.every((r) => /^\d+\.\d\d$/.test(r[6]) && /^(15|30)kHz$/.test(r[5]) && /^(original|subtone of \d\d)$/.test(r[4])),
			`library: every row of ${label} has its kind, a rate and a length in seconds`, JSON.stringify(toneRows[0]));
		const count = await page.$eval('#library-count', (c) => c.textContent);
		const subtones = wantAll.length - wantTones.length;
		const counted = `${want.length - (want === wantAll ? subtones : 0)} of ${wantTones.length} original tones, ` +
			`${want === wantAll ? subtones : 0} of ${subtones} subtones`;
		t.check(count.endsWith(counted), `library: the count of ${label} says originals and subtones apart`, count);
	}
	await page.click(subtonesBox);

	// The tones tonerip -x warns of are marked, and the damage choice
	// leaves them alone, or all the others.
	await rowsOf(page, 'library-tones');
	const marked = await page.$$eval('#library-tones tbody tr', (trs) => trs.filter((tr) => tr.classList.contains('damaged'))
		.map((tr) => `${tr.cells[3].textContent} ${tr.cells[0].querySelector('button.link').textContent}`));
	const wantMarked = groups.flatMap((g) => shownFile(g).view.warned.map((n) => `${shownFile(g).path} ${n}`));
	t.check(wantMarked.length > 0 && JSON.stringify(marked.sort()) === JSON.stringify(wantMarked.sort()),
		'library: the tones tonerip -x warns of are marked', `${marked} against ${wantMarked}`);
	for (const [choice, want] of [['damaged', wantMarked.length], ['sound', wantTones.length - wantMarked.length], ['all', wantTones.length]]) {
		await page.select('#library-damage', choice);
		const got = (await rowsOf(page, 'library-tones')).length;
		t.check(got === want, `library: "${choice}" leaves ${want} tones`, `${got}`);
		if (choice === 'damaged')
			await page.screenshot({ path: path.join(t.work, 'tonerip-library-damaged.png'), fullPage: true });
	}

	// The search, as the user types: a word of a tone name of the full
	// disk alone, then a word of the demo disk's tone names.
	for (const word of [wantTones.find((x) => x.disk.path.endsWith('DISK_002.IMG')).name.trim().split(/\s+/)[0], 'VARIANT']) {
		await page.click('#library-search', { clickCount: 3 });
		await page.type('#library-search', word.toLowerCase());
		const w = word.toLowerCase();
		const want = wantTones.filter((x) => x.name.toLowerCase().includes(w) || x.disk.view.name.toLowerCase().includes(w) ||
			shownFile(groups.find((g) => g.includes(x.disk))).path.toLowerCase().includes(w)).length;
		const got = (await rowsOf(page, 'library-tones')).length;
		t.check(got === want, `library: the search "${w}" leaves ${want} tones`, `${got}`);
		const diskRows = await rowsOf(page, 'library-disks');
		t.check(diskRows.length > 0 && diskRows.length < rows.length, `library: the search "${w}" leaves some disks`,
			`${diskRows.length}`);
		const count = await page.$eval('#library-count', (e) => e.textContent);
		const wantCount = `${diskRows.length} of ${rows.length} disks, ${got} of ${wantTones.length} original tones, ` +
			`0 of ${wantAll.length - wantTones.length} subtones`;
		t.check(count === wantCount, `library: the search "${w}" is counted as "${wantCount}"`, count);
	}
	await page.click('#library-search', { clickCount: 3 });
	await page.keyboard.press('Backspace');

	// The files that are no disk: named, with the command line's reason.
	const refused = await page.$$eval('#library-refused li', (lis) => lis.map((li) => li.textContent));
	const cut = lib.files.find((f) => f.path.endsWith('cut.hfe'));
	const cutReason = cut.view.err.replace(/^tonerip: cut\.hfe: /, '');
	const wantRefused = [refusal('lib/cut.hfe') + `tonerip: lib/cut.hfe: ${cutReason}`, refusal('lib/notes.txt')];
	const lone = refused.findIndex((r) => /^lib\/lone\/demo05\.0\.raw: demo05\.0\.raw is one file of the KryoFlux stream set demo00\.0\.raw\b.*the folder/.test(r));
	t.check(lone >= 0, 'library: one file of a KryoFlux set alone asks for the others', JSON.stringify(refused));
	if (lone >= 0)
		refused.splice(lone, 1);
	t.check(JSON.stringify(refused.sort()) === JSON.stringify(wantRefused.sort()), 'library: the files that are no disk, with reasons',
		`${JSON.stringify(refused)} against ${JSON.stringify(wantRefused)}`);
	return { groups, ms: shown.ms };
}

// "Download all": a folder per disk with tones, named after its first
// file, holding what tonerip -x writes for it.
async function checkLibraryZip(t, page, catalogued, lib) {
	const groups = catalogued.filter((g) => g[0].view.tones.length > 0);
	const zip = await t.download(() => page.click('#download-library'), 'library: the ZIP');
	const dir = t.scratch('library-unzip');
	const zipFile = `${dir}.zip`;
	fs.writeFileSync(zipFile, zip.bytes);
	const test = execFileSync('unzip', ['-tq', zipFile]).toString();
	t.check(/No errors/.test(test), 'library: unzip -t finds the ZIP sound', test);
	execFileSync('unzip', ['-q', zipFile, '-d', dir]);
	// catalogue.tsv, then a folder per disk, one without tones empty, as
	// tonerip -a makes them.
	const folders = fs.readdirSync(dir).sort();
	const firsts = groups.map(shownFile);
	const want = [...new Set(catalogued.map(shownFile).map((f) => path.basename(f.path)))].concat('catalogue.tsv').sort();
	t.check(JSON.stringify(folders) === JSON.stringify(want), 'library: the ZIP has catalogue.tsv and a folder per disk', `${folders} against ${want}`);
	let members = 0;
	for (const f of firsts) {
		const wantFiles = t.exported(f.file, [], ['11-48'], true);
		// Beside the files of a damaged disk, what tonerip says of it.
		const report = t.damageReport(t.tonerip, f.file, [], path.basename(f.path));
		if (report.length > 0)
			wantFiles.set('damage.txt', report);
		const folder = path.join(dir, path.basename(f.path));
		const got = fs.existsSync(folder) ? t.folderFiles(folder) : new Map();
		t.check(JSON.stringify([...got.keys()]) === JSON.stringify([...wantFiles.keys()]),
			`library: ${f.path}: the ZIP holds the files of tonerip -x 11-48`, `${[...got.keys()]} against ${[...wantFiles.keys()]}`);
		for (const [name, bytes] of wantFiles) {
			members++;
			if (got.has(name))
				t.checkBytes(got.get(name), bytes, `library: ${f.path}: ${name} in the ZIP`);
		}
	}
	// tonerip -a of the same folder names each disk's folder by the same
	// core rule and writes the same bytes into it.  It opens no ZIP
	// archive, so the disks inside one are left out here.
	const exported = t.scratch('library-a');
	t.tonerip(['-a', exported, path.basename(lib.dir)], path.dirname(lib.dir));
	await checkLibraryTree(t, page, lib, dir, exported);
	for (const f of firsts.filter((g) => !g.path.includes('.zip/'))) {
		const [zipped, written] = [dir, exported].map((d) => path.join(d, path.basename(f.path)))
			.map((d) => (fs.existsSync(d) ? t.folderFiles(d) : new Map()));
		t.check(JSON.stringify([...zipped.keys()]) === JSON.stringify([...written.keys()]),
			`library: ${f.path}: tonerip -a writes the folder of the ZIP`, `${[...written.keys()]} against ${[...zipped.keys()]}`);
		for (const [name, bytes] of zipped)
			if (written.has(name))
				t.checkBytes(written.get(name), bytes, `library: ${f.path}: ${name} of tonerip -a`);
	}
	return members;
}

// The files and folders under dir, each path (latin1, as folderFiles
// keys names) with its bytes, or null for a folder.
function treeOf(t, dir, at = '') {
	const tree = new Map();
	const folder = Buffer.concat([Buffer.from(dir), Buffer.from(at === '' ? '' : `/${at}`, 'latin1')]);
	for (const name of fs.readdirSync(folder, { encoding: 'buffer' }).sort(Buffer.compare)) {
		const rel = at === '' ? name.toString('latin1') : `${at}/${name.toString('latin1')}`;
		const full = Buffer.concat([Buffer.from(`${dir}/`), Buffer.from(rel, 'latin1')]);
		if (fs.statSync(full).isDirectory()) {
			tree.set(rel, null);
			for (const [k, v] of treeOf(t, dir, rel))
				tree.set(k, v);
		} else {
			tree.set(rel, fs.readFileSync(full));
		}
	}
	return tree;
}

// The page's catalogue.tsv, offered alone and at the top of the ZIP, is
// what tonerip -c writes of the same folder into a pipe, byte for byte,
// and the ZIP unpacked is the tree of tonerip -a; but for the disks of
// ZIP archives, which the command line does not open: their lines and
// folders are left out.
async function checkLibraryTree(t, page, lib, unzipped, exported) {
	const offered = await t.download(() => page.click('#download-catalogue'), 'library: catalogue.tsv');
	const zipped = treeOf(t, unzipped);
	t.checkBytes(offered.bytes, zipped.get('catalogue.tsv') || Buffer.alloc(0), 'library: catalogue.tsv alone is that of the ZIP');
	const lines = Buffer.from(offered.bytes).toString('latin1').split(/(?<=\n)/);
	const archived = lines.filter((l) => l.split('\t')[0].includes('.zip/'));
	const outside = new Set(archived.map((l) => l.split('\t')[1]));
	const catalogue = t.tonerip(['-c', path.basename(lib.dir)], path.dirname(lib.dir));
	const archives = (lib.files || []).filter((f) => f.path.includes('.zip/')).length;
	t.check(archived.length >= archives, 'library: catalogue.tsv holds the disks of the archives', lines.join(''));
	t.checkBytes(Buffer.from(lines.filter((l) => !archived.includes(l)).join(''), 'latin1'), catalogue.out,
		'library: catalogue.tsv is what tonerip -c writes, but for the archives\' disks');
	const kept = new Map([...zipped].filter(([k]) => !outside.has(k.split('/')[0])));
	kept.set('catalogue.tsv', Buffer.from(lines.filter((l) => !archived.includes(l)).join(''), 'latin1'));
	const written = treeOf(t, exported);
	t.check(JSON.stringify([...kept.keys()]) === JSON.stringify([...written.keys()]),
		'library: the ZIP unpacked is the tree of tonerip -a', `${[...kept.keys()]} against ${[...written.keys()]}`);
	for (const [name, bytes] of kept)
		if (bytes !== null && written.get(name))
			t.checkBytes(written.get(name), bytes, `library: ${name} of tonerip -a and of the ZIP`);
}

// The keyboard: the rates a key gives Web Audio against the tone's unity
// note, an octave up and down, and a key byte of 128 played as note 60.
async function checkKeyboard(t, page, root) {
	const cases = [['demo disk', t.demo, null], ['tone 11 of key byte 128', put(path.join(root, 'key128.img'),
		variant(t.demo, 'KEY 128', 128)), 60]];
	for (const [label, file, unityWant] of cases) {
		const shown = await t.pick(page, file);
		t.check(shown.alert === '', `keyboard, ${label}: shown`, shown.alert);
		const unity = await page.$eval('#keyboard', (k) => Number(k.dataset.unity));
		if (unityWant !== null)
			t.check(unity === unityWant, `keyboard, ${label}: the unity note is ${unityWant}`, `${unity}`);
		const rates = [];
		for (const note of [unity + 12, unity - 12, unity]) {
			const key = await page.$(`#keyboard .key[data-note="${note}"]`);
			if (key === null) {
				rates.push(`no key ${note}`);
				continue;
			}
			await key.evaluate((k) => k.scrollIntoView({ block: 'center', inline: 'center' }));
			const box = await key.boundingBox();
			await page.mouse.move(box.x + box.width / 2, box.y + box.height - 5);
			await page.mouse.down();
			rates.push(await page.$eval('#keyboard', (k) => JSON.parse(k.dataset.rates || '[]')));
			await page.mouse.up();
		}
		t.check(JSON.stringify(rates) === JSON.stringify([[2], [0.5], [1]]),
			`keyboard, ${label}: keys an octave up and down play at twice and half the rate`, JSON.stringify(rates));
		// Two keys of the computer keyboard at once.
		await page.evaluate(() => document.activeElement && document.activeElement.blur());
		await page.keyboard.down('KeyQ');
		await page.keyboard.down('KeyW');
		const two = await page.$eval('#keyboard', (k) => JSON.parse(k.dataset.rates || '[]'));
		await page.keyboard.up('KeyQ');
		await page.keyboard.up('KeyW');
		const after = await page.$eval('#keyboard', (k) => JSON.parse(k.dataset.rates || '[]'));
		t.check(two.length === 2 && after.length === 0, `keyboard, ${label}: two computer keys sound together until released`,
			`${JSON.stringify(two)} then ${JSON.stringify(after)}`);
	}
}

// 200 raw images, each a disk of its own, catalogued: the time printed.
async function timeLibrary(t, page, root) {
	const dir = path.join(root, 'library-200');
	const image = fs.readFileSync(t.full);
	for (let i = 0; i < LIBRARY_IMAGES; i++) {
		const name = `DISK_${String(i + 1).padStart(3, '0')}`;
		image.write(name.padEnd(DISK_NAME_BYTES), DISK_NAME_OFFSET, 'latin1');
		put(path.join(dir, `${name}.IMG`), image);
	}
	const shown = await pickFolder(page, dir);
	const rows = await rowsOf(page, 'library-disks');
	t.check(rows.length === LIBRARY_IMAGES, `library of ${LIBRARY_IMAGES}: a row for each`, `${rows.length}`);
	return `${shown.ms} ms (read in the worker in ${shown.readMs} ms)`;
}

// A library of an SCP file, which the core's memory grows to take, and a
// raw image: catalogued, and "Download all" as tonerip -x has each.
async function checkScpLibrary(t, page, root) {
	const dir = path.join(root, 'scp-library');
	const files = [{ path: 'scp-library/flux/demo.scp', file: put(path.join(dir, 'flux', 'demo.scp'), fs.readFileSync(t.scp)) },
		{ path: 'scp-library/DISK_001.IMG', file: put(path.join(dir, 'DISK_001.IMG'), fs.readFileSync(t.demo)) }];
	const shown = await pickFolder(page, dir);
	t.check(shown.alert === '', 'a library with an SCP file: catalogued without a message', shown.alert);
	const rows = await rowsOf(page, 'library-disks');
	t.check(rows.length === 2, 'a library with an SCP file: a row for each disk', JSON.stringify(rows));
	await checkLibraryZip(t, page, files.map((f) => [{ ...f, view: cliView(t, f.file) }]), { dir });
}

// "Download all" of an archive whose member paths climb out of it, or
// name a drive or the root: every member of the ZIP stays inside, in a
// folder named after its disk's file, and holds what tonerip -x writes.
async function checkClimbingPaths(t, page, root) {
	const dir = path.join(root, 'climbing');
	const loose = path.join(root, 'climbing-loose');
	fs.mkdirSync(dir, { recursive: true });
	const members = [['../climb.img', 'climb.img'], ['..\\..\\win.img', 'win.img'], ['C:\\disks\\drive.img', 'drive.img'],
		['/abs.img', 'abs.img'], ['a/../dot.img', 'dot.img'], ['up/..', '_']];
	const files = members.map(([, folder], i) => put(path.join(loose, `${i}.img`), variant(t.demo, `CLIMB ${i}`)));
	// ZipInfo keeps a name as it is given; ZipFile.write would tidy it.
	const lines = members.map(([name], i) =>
		` z.writestr(zipfile.ZipInfo(${JSON.stringify(name)}), open(${JSON.stringify(files[i])}, 'rb').read())`);
	execFileSync('python3', ['-c', `import zipfile\nwith zipfile.ZipFile('climb.zip', 'w') as z:\n${lines.join('\n')}\n`], { cwd: dir });
	const shown = await pickFolder(page, dir);
	t.check(shown.alert === '', 'climbing paths: catalogued without a message', shown.alert);
	const zip = await t.download(() => page.click('#download-library'), 'climbing paths: the ZIP');
	const zipFile = path.join(root, 'climbing.zip');
	fs.writeFileSync(zipFile, zip.bytes);
	const names = JSON.parse(execFileSync('python3', ['-c',
		'import json, sys, zipfile\nprint(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', zipFile]).toString());
	// A folder's own member ends in a slash.
	const outside = names.map((n) => n.replace(/\/$/, '')).filter((n) => n.startsWith('/') || n.includes('\\') || /^[A-Za-z]:/.test(n) ||
		n.split('/').some((c) => c === '.' || c === '..' || c === '' || /^[A-Za-z]:/.test(c)));
	t.check(names.length > 0 && outside.length === 0, 'climbing paths: every member of the ZIP stays inside it', outside.join(' '));
	const want = ['catalogue.tsv'].concat(members.flatMap(([, folder], i) =>
		[`${folder}/`, ...[...t.exported(files[i], [], ['11-48']).keys()].map((n) => `${folder}/${n}`)]));
	t.check(JSON.stringify(names.sort()) === JSON.stringify(want.sort()), 'climbing paths: a folder per disk, named by its file',
		`${names.slice(0, 4)} against ${want.slice(0, 4)}`);
}

// A KryoFlux set whose file of cylinder 0, head 0 is missing stands where
// the first of its files that are there stands, on the page as in
// tonerip's walk, though it is named by the missing file: a raw image
// whose name sorts between the two keeps its place beside it, in
// catalogue.tsv and in "Download all" as tonerip -c and -a have them.
async function checkSetWithoutFirstFile(t, page, root) {
	const dir = path.join(root, 'gap-library');
	const kf = path.join(dir, 'kf');
	fs.mkdirSync(kf, { recursive: true });
	execFileSync('tar', ['-xJf', t.kryoflux, '-C', kf]);
	fs.rmSync(path.join(kf, 'demo00.0.raw'));
	put(path.join(kf, 'demo00.0a.img'), variant(t.demo, 'BETWEEN'));
	put(path.join(dir, 'DISK_001.IMG'), fs.readFileSync(t.demo));
	await pickFolder(page, dir);
	const rows = await rowsOf(page, 'library-disks');
	t.check(rows.length === 2, 'a set without its first file: the other disks catalogued', JSON.stringify(rows));
	const zip = await t.download(() => page.click('#download-library'), 'a set without its first file: the ZIP');
	const unzipped = t.scratch('gap-unzip');
	fs.writeFileSync(`${unzipped}.zip`, zip.bytes);
	execFileSync('unzip', ['-q', `${unzipped}.zip`, '-d', unzipped]);
	const exported = t.scratch('gap-a');
	t.tonerip(['-a', exported, path.basename(dir)], root);
	await checkLibraryTree(t, page, { dir }, unzipped, exported);
}

export async function checkLibrary(t, page) {
	await page.evaluate(() => {
		for (const id of ['#raw', '#loop-key']) {
			document.querySelector(id).checked = false;
		}
	});
	const root = t.scratch('library');
	const lib = makeLibrary(t, root);
	const { groups, ms } = await checkCatalogue(t, page, lib);
	await page.setViewport(DESKTOP);
	await page.evaluate(() => window.scrollTo(0, document.querySelector('#library').offsetTop - 8));
	await page.screenshot({ path: path.join(t.work, 'tonerip-library.png') });
	const members = await checkLibraryZip(t, page, groups, lib);
	await checkCatalogueLayout(t, page, t.work);
	await checkPlayAndBack(t, page, 'lib/DISK_001.IMG', '11');
	await page.setViewport({ width: 1000, height: 900 });
	await checkClimbingPaths(t, page, root);
	await checkSetWithoutFirstFile(t, page, root);
	if (fs.existsSync(t.scp))
		await checkScpLibrary(t, page, root);
	const ms200 = await timeLibrary(t, page, root);
	await checkKeyboard(t, page, root);
	console.log(`library of ${lib.files.length} files catalogued in ${ms} ms; its ZIP of ${members} files checked`);
	console.log(`library of ${LIBRARY_IMAGES} raw images catalogued in ${ms200}`);
}
