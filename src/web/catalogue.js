// The catalogue on the page: the table of disks, the table of every tone
// of every disk under one search field, and the list of files that are no
// disk.  A disk's path or a tone's number opens that disk's own view; a
// tone's play button plays it where it is.  A long table is built as it
// is scrolled to: a batch of rows at first, the next when the last comes
// near, so that a library of thousands of tones shows at once.

import { label } from './audio.js';
import { diskCells, filterCatalogue, toneCounts, toneCells } from './library.js';

const ROWS_AT_ONCE = 60;

// The column names of a table, as each cell names itself where rows fold
// into cards on a narrow screen.
const columnNames = (table) => Array.from(table.tHead.rows[0].cells, (c) => c.textContent);

// One row: the first cell a button that opens the item, then the others as
// plain text, each with its column's name; extra(item, th) may add to the
// first cell.  warningOf(item) is the warning of a damaged item, which
// marks its row; empty for a sound one.
function catalogueRow(item, cellsOf, label, open, names, extra, warningOf) {
	const tr = document.createElement('tr');
	const warning = warningOf(item);
	if (warning !== '') {
		tr.className = 'damaged';
		tr.title = warning;
	}
	cellsOf(item).forEach((text, i) => {
		const cell = document.createElement(i === 0 ? 'th' : 'td');
		cell.dataset.label = names[i];
		if (i === 0) {
			cell.scope = 'row';
			const button = document.createElement('button');
			button.type = 'button';
			button.className = 'link';
			button.textContent = text;
			button.setAttribute('aria-label', warning === '' ? label(item) : `${label(item)}, damaged: ${warning}`);
			button.addEventListener('click', () => open(item));
			cell.append(button);
			extra(item, cell);
		} else {
			cell.textContent = text;
		}
		tr.append(cell);
	});
	return tr;
}

// A table's body filled with one row per item, a batch at a time as it is
// scrolled to.  The table's data-total is the number of rows it will have.
function fillRows(table, items, cellsOf, label, open, extra = () => {}, warningOf = () => '') {
	const body = table.tBodies[0];
	const names = columnNames(table);
	if (table.rowObserver)
		table.rowObserver.disconnect();
	body.replaceChildren();
	table.dataset.total = String(items.length);
	let shown = 0;
	const more = () => {
		const end = Math.min(items.length, shown + ROWS_AT_ONCE);
		const rows = [];
		for (; shown < end; shown++)
			rows.push(catalogueRow(items[shown], cellsOf, label, open, names, extra, warningOf));
		body.append(...rows);
		if (shown < items.length)
			table.rowObserver.observe(body.lastElementChild);
	};
	table.rowObserver = new IntersectionObserver((entries) => {
		if (!entries.some((e) => e.isIntersecting))
			return;
		table.rowObserver.disconnect();
		more();
	}, { rootMargin: '600px' });
	more();
}

// A disk row's cells with its other paths under its own.
function diskRowCells(row) {
	const cells = diskCells(row);
	if (row.otherPaths.length > 0)
		cells[0] = `${cells[0]} (also ${row.otherPaths.join(', ')})`;
	return cells;
}

// The tone table leads with the tone's number, so that its button reads
// well; its kind, name and key come before the disk, which a narrow
// screen shows under them.
function toneRowCells(t) {
	const [path, number, kind, name, rate, seconds, key, mode] = toneCells(t);
	return [number, name, key, path, kind, rate, seconds, mode];
}

// What the search leaves, counted: disks, original tones and subtones,
// each of all.
function countText(f, catalogue) {
	const [got, all] = [toneCounts(f.tones), toneCounts(catalogue.tones)];
	const subtones = all.subtones === 0 ? '' : `, ${got.subtones} of ${all.subtones} subtones`;
	return `${f.disks.length} of ${catalogue.disks.length} disks, ${got.originals} of ${all.originals} original tones${subtones}`;
}

function showFiltered(catalogue, query, originalsOnly, damage, actions) {
	const f = filterCatalogue(catalogue, query, originalsOnly, damage);
	fillRows(document.getElementById('library-disks'), f.disks, diskRowCells,
		(row) => `Open ${row.path}`, (row) => actions.open(row, null));
	fillRows(document.getElementById('library-tones'), f.tones, toneRowCells,
		(t) => `Open tone ${t.tone.number} of ${t.row.path}`, (t) => actions.open(t.row, t.tone), (t, cell) => {
			// A subtone is never saved, and plays as its original does.
			if (t.tone.subtone)
				return;
			const play = document.createElement('button');
			play.type = 'button';
			play.className = 'play small';
			play.dataset.tone = `${t.tone.number} of ${t.row.path}`;
			label(play, 'Play');
			play.addEventListener('click', () => actions.play(t.row, t.tone, play));
			cell.append(' ', play);
		}, (t) => t.tone.warning);
	document.getElementById('library-count').textContent = countText(f, catalogue);
}

// Shows the catalogue; actions.open(row, tone) opens a disk, at a tone
// or at its top (tone null), and actions.play(row, tone, button) plays a
// tone.  The search filters as the user types, leaves subtones out while
// its box is ticked, and the damage choice leaves damaged or sound tones.
export function showCatalogue(catalogue, actions) {
	const search = document.getElementById('library-search');
	const originals = document.getElementById('library-originals');
	const damage = document.getElementById('library-damage');
	search.value = '';
	damage.value = 'all';
	const refilter = () => showFiltered(catalogue, search.value, originals.checked, damage.value, actions);
	search.oninput = refilter;
	originals.onchange = refilter;
	damage.onchange = refilter;
	refilter();
	const refused = document.getElementById('library-refused');
	// Each file's refusal, and under it the command line's own words
	// where it has some: a container it could not decode; then what to do
	// about it, where the core knows.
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
	document.getElementById('download-library').hidden = toneCounts(catalogue.tones).originals === 0;
	document.getElementById('download-catalogue').hidden = catalogue.disks.length === 0;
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
