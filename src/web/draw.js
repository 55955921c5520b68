// The waveform of a tone, drawn on its canvas.

const WAVE_CSS_HEIGHT = 96;
// The strips above and below the wave where the letters of the markers
// stand, S and E above, L below, so that no wave hides them.
export const LETTER_CSS_BAND = 13;

export function drawWave(canvas, t) {
	const style = getComputedStyle(document.documentElement);
	const scale = window.devicePixelRatio || 1;
	const width = Math.max(1, Math.round(canvas.clientWidth * scale));
	const height = Math.round(WAVE_CSS_HEIGHT * scale);
	canvas.width = width;
	canvas.height = height;
	const g = canvas.getContext('2d');
	const s = t.samples;
	const n = s.length;
	const band = Math.round(LETTER_CSS_BAND * scale);
	const half = (height - 2 * band) / 2;
	const mid = band + half;

	// The lowest and the highest sample under each column.
	g.fillStyle = style.getPropertyValue('--wave');
	for (let x = 0; x < width; x++) {
		const from = Math.floor(x * n / width);
		const to = Math.max(from + 1, Math.floor((x + 1) * n / width));
		let lo = 32767;
		let hi = -32768;
		for (let i = from; i < to && i < n; i++) {
			lo = Math.min(lo, s[i]);
			hi = Math.max(hi, s[i]);
		}
		const top = mid - hi / 32768 * half;
		const bottom = mid - lo / 32768 * half;
		g.fillRect(x, top, 1, Math.max(1, bottom - top));
	}

	// A loop point that the tone never goes back to is drawn dashed: a
	// one-shot or reverse tone plays through it, and so does a tone whose
	// loop lies outside its span.
	const dash = t.f.looped ? 0 : Math.round(4 * scale);
	const marks = [['S', t.f.spanStart, '--start', 0], ['L', Math.min(t.f.loop, n), '--loop', dash],
		['E', t.f.spanEnd, '--end', 0]];
	g.font = `${Math.round(11 * scale)}px system-ui, sans-serif`;
	for (const [letter, at, colour, gap] of marks) {
		const x = Math.min(width - 1, Math.round(at / n * width));
		g.fillStyle = style.getPropertyValue(colour);
		for (let y = 0; y < height; y += gap === 0 ? height : 2 * gap)
			g.fillRect(x, y, Math.max(1, Math.round(scale)), gap === 0 ? height : gap);
		g.fillText(letter, Math.min(x + 3 * scale, width - 10 * scale), letter === 'L' ? height - 2 * scale : band - 2 * scale);
	}
}
