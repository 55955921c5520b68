// Playing a tone through Web Audio, one at a time.

let audio = null;
let playing = null; // { source, button }

function stopPlaying() {
	if (playing === null)
		return;
	const { source, button } = playing;
	playing = null;
	source.onended = null;
	source.stop();
	label(button, 'Play');
}

// A play button says what it does next, and to which tone.
function label(button, action) {
	button.textContent = action;
	button.setAttribute('aria-label', `${action} tone ${button.dataset.tone}`);
}

// From the start point; a tone whose mode loops goes round from its
// loop point to its end point until stopped (alternate: forward and
// back), any other plays to its end point.
function play(t, button) {
	const wasThis = playing !== null && playing.button === button;
	stopPlaying();
	if (wasThis)
		return;
	if (audio === null) {
		audio = new AudioContext();
		const note = () => { $('disk').dataset.audioState = audio.state; };
		audio.onstatechange = note;
		note();
	}
	const rate = t.f.rate;
	const s = t.samples;
	const sp = span(t, s.length);
	const loop = t.f.loop;
	const round = loops(t) && loop < sp.end;
	const back = round && t.f.mode === LOOP_ALTERNATE ? Math.max(0, sp.end - loop - 2) : 0;
	const length = Math.max(1, sp.end + back);
	const buffer = audio.createBuffer(1, length, rate);
	const out = buffer.getChannelData(0);
	for (let i = 0; i < sp.end; i++)
		out[i] = s[i] / 32768;
	for (let k = 0; k < back; k++)
		out[sp.end + k] = s[sp.end - 2 - k] / 32768;

	const source = audio.createBufferSource();
	source.buffer = buffer;
	source.connect(audio.destination);
	if (round) {
		source.loop = true;
		source.loopStart = loop / rate;
		source.loopEnd = length / rate;
		source.start(0, sp.start / rate);
	} else {
		source.start(0, sp.start / rate, (sp.end - sp.start) / rate);
	}
	source.onended = () => stopPlaying();
	playing = { source, button };
	label(button, 'Stop');
	audio.resume();
}

if (typeof module !== 'undefined')
	module.exports = { play, stopPlaying };
