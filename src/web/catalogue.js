// The catalogue on the page: the table of disks, the table of every tone
// of every disk under one search field, and the list of files that are no
// disk.  A disk's path or a tone's number opens that disk's own view.

import { diskCells, filterCatalogue, toneCells } from './library.js';

// A table's body filled with one row per item, the first cell a button
// that opens it and the others plain text.
// warningOf(item), when given, is the warning of a damaged item, which
// marks its row; empty for a sound one.
function fillRows(body, items, cellsOf, label, open, warningOf = () => '') {
	body.replaceChildren(...items.map((item) => {
		const tr = document.createElement('tr');
		const warning = warningOf(item);
		if (warning !== '') {
			tr.className = 'damaged';
			tr.title = warning;
		}
		cellsOf(item).forEach((text, i) => {
			const cell = document.createElement(i === 0 ? 'th' : 'td');
			if (i === 0) {
				cell.scope = 'row';
				const button = document.createElement('button');
				button.type = 'button';
				button.className = 'link';
				button.textContent = text;
				button.setAttribute('aria-label', warning === '' ? label(item) : `${label(item)}, damaged: ${warning}`);
				button.addEventListener('click', () => open(item));
				cell.append(button);
			} else {
				cell.textContent = text;
			}
			tr.append(cell);
		});
		return tr;
	}));
}

// A disk row's cells with its other paths under its own.
function diskRowCells(row) {
	const cells = diskCells(row);
	if (row.otherPaths.length > 0)
		cells[0] = `${cells[0]} (also ${row.otherPaths.join(', ')})`;
	return cells;
}

// The tone table leads with the tone's number, so that its button reads
// well; the disk follows.
function toneRowCells(t) {
	const [path, number, ...rest] = toneCells(t);
	return [number, path, ...rest];
}

function showFiltered(catalogue, query, damage, openDisk) {
	const f = filterCatalogue(catalogue, query, damage);
	fillRows(document.getElementById('library-disks').tBodies[0], f.disks, diskRowCells,
		(row) => `Open ${row.path}`, (row) => openDisk(row, null));
	fillRows(document.getElementById('library-tones').tBodies[0], f.tones, toneRowCells,
		(t) => `Open tone ${t.tone.number} of ${t.row.path}`, (t) => openDisk(t.row, t.tone), (t) => t.tone.warning);
	document.getElementById('library-count').textContent =
		`${f.disks.length} of ${catalogue.disks.length} disks, ${f.tones.length} of ${catalogue.tones.length} tones`;
}

// Shows the catalogue; openDisk(row, tone) opens a disk, at a tone or
// at its top (tone null).  The search filters as the user types, and
// the damage choice to damaged or sound tones.
export function showCatalogue(catalogue, openDisk) {
	const search = document.getElementById('library-search');
	const damage = document.getElementById('library-damage');
	search.value = '';
	damage.value = 'all';
	const update = () => showFiltered(catalogue, search.value, damage.value, openDisk);
	search.oninput = update;
	damage.onchange = update;
	update();
	const refused = document.getElementById('library-refused');
	// Each file's refusal, and under it the command line's own words
	// where it has some: a container it could not decode.
	refused.replaceChildren(...catalogue.refused.map((r) => {
		const item = document.createElement('li');
		item.textContent = r.text;
		if (r.reason !== '') {
			const why = document.createElement('span');
			why.className = 'reason';
			why.textContent = `tonerip: ${r.path}: ${r.reason}`;
			item.append(document.createElement('br'), why);
		}
		return item;
	}));
	document.getElementById('library-refused-part').hidden = catalogue.refused.length === 0;
	document.getElementById('library').hidden = false;
}

// The progress bar while files are read: done of total.
export function showProgress(done, total) {
	const bar = document.getElementById('library-progress');
	bar.max = Math.max(1, total);
	bar.value = done;
	bar.hidden = done >= total;
	document.getElementById('library-status').textContent = done >= total ? '' : `Reading ${done} of ${total} files`;
}
