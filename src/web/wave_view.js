// A tone's large view: the whole wave at the page's full width with its
// start, loop and end markers, zoomed and scrolled, and the loop's seam:
// the samples played just before the tone goes round its loop next to
// those played just after, so that a click or a step at the seam shows.
// A forward loop has one seam, from its end back to its start; an
// alternate loop turns at both ends, and each turn is a seam.  All is
// drawn from the samples themselves.

import { $ } from './dom.js';
import { LETTER_CSS_BAND } from './draw.js';

const VIEW_CSS_HEIGHT = 192;
const SEAM_CSS_HEIGHT = 160;
// Samples on each side of a seam.
const SEAM_SAMPLES = 48;
// The fewest samples the view zooms in to, and the step of each zoom.
const VIEW_MIN_SAMPLES = 32;
const ZOOM_STEP = 2;
const SAMPLE_FULL_SCALE = 32768;

let view = null; // { t, from, count }

// The seams of a looping tone, in the order it plays them: { name,
// before, after }, before the samples played up to the turn and after
// those played from it, each SEAM_SAMPLES long (fewer where the loop is
// shorter).  samples are the whole tone's; f the core's fields, the loop
// from loopStart to loopEnd (excluded).  None for a tone that does not
// loop.
export function loopSeams(samples, f) {
	if (!f.looped)
		return [];
	const n = Math.min(SEAM_SAMPLES, f.loopEnd - f.loopStart);
	const run = (from, count, step) => Array.from({ length: Math.max(0, count) }, (_, i) => samples[from + i * step]);
	if (!f.alternate) {
		return [{ name: 'end to start', before: run(f.loopEnd - n, n, 1), after: run(f.loopStart, n, 1) }];
	}
	// Forwards to the last sample of the loop, then back from the one
	// before it; back to the sample after the loop's first, then forwards
	// from the first (audio.js plays it so).
	const back = Math.min(n, f.loopEnd - f.loopStart - 1);
	return [
		{ name: 'turn at the end', before: run(f.loopEnd - n, n, 1), after: run(f.loopEnd - 2, back, -1) },
		{ name: 'turn at the start', before: run(f.loopStart + back, back, -1), after: run(f.loopStart, n, 1) },
	];
}

function canvasSize(canvas, cssHeight) {
	const scale = window.devicePixelRatio || 1;
	canvas.width = Math.max(1, Math.round(canvas.clientWidth * scale));
	canvas.height = Math.round(cssHeight * scale);
	return { g: canvas.getContext('2d'), width: canvas.width, height: canvas.height, scale };
}

// The samples from to from + count on the canvas: where there are more
// samples than columns, the lowest and highest under each column; else a
// line through them, each sample a dot.
function drawSamples(g, s, from, count, box, full = SAMPLE_FULL_SCALE) {
	const { width, top, height } = box;
	const y = (v) => top + height / 2 - (v / full) * (height / 2);
	if (count > width) {
		for (let x = 0; x < width; x++) {
			const a = from + Math.floor((x * count) / width);
			const b = Math.max(a + 1, from + Math.floor(((x + 1) * count) / width));
			let lo = SAMPLE_FULL_SCALE;
			let hi = -SAMPLE_FULL_SCALE;
			for (let i = a; i < b && i < s.length; i++) {
				lo = Math.min(lo, s[i]);
				hi = Math.max(hi, s[i]);
			}
			if (hi >= lo)
				g.fillRect(x, y(hi), 1, Math.max(1, y(lo) - y(hi)));
		}
		return;
	}
	const step = width / count;
	g.beginPath();
	for (let i = 0; i < count && from + i < s.length; i++) {
		const x = (i + 0.5) * step;
		if (i === 0)
			g.moveTo(x, y(s[from + i]));
		else
			g.lineTo(x, y(s[from + i]));
	}
	g.stroke();
	if (step >= 4)
		for (let i = 0; i < count && from + i < s.length; i++)
			g.fillRect((i + 0.5) * step - 1.5, y(s[from + i]) - 1.5, 3, 3);
}

function drawView() {
	const canvas = $('tone-view-wave');
	const { t, from, count } = view;
	const style = getComputedStyle(document.documentElement);
	const { g, width, height, scale } = canvasSize(canvas, VIEW_CSS_HEIGHT);
	const band = Math.round(LETTER_CSS_BAND * scale);
	g.fillStyle = g.strokeStyle = style.getPropertyValue('--wave');
	g.lineWidth = Math.max(1, scale);
	drawSamples(g, t.samples, from, count, { width, top: band, height: height - 2 * band });
	const marks = [['S', t.f.spanStart, '--start', false], ['L', t.f.loop, '--loop', !t.f.looped],
		['E', t.f.spanEnd, '--end', false]];
	g.font = `${Math.round(11 * scale)}px system-ui, sans-serif`;
	for (const [letter, at, colour, dashed] of marks) {
		if (at < from || at > from + count)
			continue;
		const x = Math.min(width - 1, Math.round(((at - from) / count) * width));
		g.fillStyle = style.getPropertyValue(colour);
		const dash = dashed ? Math.round(4 * scale) : height;
		for (let y = 0; y < height; y += 2 * dash)
			g.fillRect(x, y, Math.max(1, Math.round(scale)), dash);
		g.fillText(letter, Math.min(x + 3 * scale, width - 10 * scale), letter === 'L' ? height - 2 * scale : band - 2 * scale);
	}
	const scroll = $('tone-view-scroll');
	scroll.max = String(Math.max(0, t.samples.length - count));
	scroll.value = String(from);
	scroll.disabled = count >= t.samples.length;
	$('tone-view-span').textContent = `samples ${from} to ${from + count} of ${t.samples.length}`;
	canvas.dataset.from = String(from);
	canvas.dataset.count = String(count);
}

// The largest magnitude of a seam's samples, at least 1.
const seamPeak = (seam) => Math.max(1, ...seam.before.map(Math.abs), ...seam.after.map(Math.abs));

function drawSeam(canvas, seam) {
	const style = getComputedStyle(document.documentElement);
	const { g, width, height, scale } = canvasSize(canvas, SEAM_CSS_HEIGHT);
	const samples = [...seam.before, ...seam.after];
	g.fillStyle = g.strokeStyle = style.getPropertyValue('--wave');
	g.lineWidth = Math.max(1, scale);
	// Drawn to the seam's own peak, so that a quiet loop's step shows too.
	drawSamples(g, samples, 0, samples.length, { width, top: 2 * scale, height: height - 4 * scale }, seamPeak(seam));
	// The seam itself, between the last sample before it and the first after.
	g.fillStyle = style.getPropertyValue('--loop');
	g.fillRect(Math.round((seam.before.length / samples.length) * width), 0, Math.max(1, Math.round(scale)), height);
	g.fillStyle = style.getPropertyValue('--muted');
	g.fillRect(0, Math.round(height / 2), width, 1);
}

// The view zoomed by factor (above 1 in, below out) about its middle, or
// moved so that it begins at from; held inside the tone's samples.
function setView(from, count) {
	const n = view.t.samples.length;
	view.count = Math.max(Math.min(VIEW_MIN_SAMPLES, n), Math.min(n, Math.round(count)));
	view.from = Math.max(0, Math.min(n - view.count, Math.round(from)));
	drawView();
}

function zoom(factor) {
	const middle = view.from + view.count / 2;
	const count = view.count / factor;
	setView(middle - count / 2, count);
}

export function openToneView(t) {
	view = { t, from: 0, count: t.samples.length };
	const part = $('tone-view');
	part.hidden = false;
	part.dataset.tone = t.number;
	$('tone-view-title').textContent = `${t.number}  ${t.name}`;
	const seams = loopSeams(t.samples, t.f);
	$('seams').replaceChildren(...seams.map((seam) => {
		const figure = document.createElement('figure');
		const canvas = document.createElement('canvas');
		canvas.className = 'seam';
		canvas.setAttribute('role', 'img');
		canvas.setAttribute('aria-label', `The loop's ${seam.name}: ${seam.before.length} samples before it, ${seam.after.length} after`);
		canvas.dataset.before = JSON.stringify(seam.before);
		canvas.dataset.after = JSON.stringify(seam.after);
		const caption = document.createElement('figcaption');
		caption.textContent = `The loop's ${seam.name}: ${seam.before.length} samples before the seam (left), ` +
			`${seam.after.length} after it, drawn to their peak (${seamPeak(seam)} of 32768)`;
		figure.append(canvas, caption);
		return figure;
	}));
	$('seam-none').hidden = seams.length > 0;
	$('zoom-loop').disabled = !t.f.looped;
	part.scrollIntoView();
	redrawToneView();
}

export function redrawToneView() {
	if (view === null || $('tone-view').hidden)
		return;
	drawView();
	const seams = loopSeams(view.t.samples, view.t.f);
	Array.from(document.querySelectorAll('#seams canvas'), (c, i) => drawSeam(c, seams[i]));
}

export function closeToneView() {
	view = null;
	$('tone-view').hidden = true;
	$('seams').replaceChildren();
}

export function listenForToneView() {
	$('zoom-in').addEventListener('click', () => zoom(ZOOM_STEP));
	$('zoom-out').addEventListener('click', () => zoom(1 / ZOOM_STEP));
	$('zoom-whole').addEventListener('click', () => setView(0, view.t.samples.length));
	$('zoom-loop').addEventListener('click', () => {
		const f = view.t.f;
		const margin = Math.max(VIEW_MIN_SAMPLES, (f.loopEnd - f.loopStart) / 8);
		setView(f.loopStart - margin, f.loopEnd - f.loopStart + 2 * margin);
	});
	$('tone-view-scroll').addEventListener('input', (e) => setView(Number(e.target.value), view.count));
	$('tone-view-wave').addEventListener('wheel', (e) => {
		e.preventDefault();
		if (e.ctrlKey)
			zoom(e.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP);
		else
			setView(view.from + ((e.deltaX || e.deltaY) / 100) * (view.count / 4), view.count);
	}, { passive: false });
	$('tone-view-close').addEventListener('click', closeToneView);
}
