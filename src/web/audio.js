// Playing a tone through Web Audio: from its play button, one at a time,
// or from the keys of the keyboard, at their pitch, several at once.

let audio = null;
let playing = null; // { source, button }

function stopPlaying() {
	if (playing === null)
		return;
	const { source, button } = playing;
	playing = null;
	stopTone(source);
	label(button, 'Play');
}

// A play button says what it does next, and to which tone.
function label(button, action) {
	button.textContent = action;
	button.setAttribute('aria-label', `${action} tone ${button.dataset.tone}`);
}

function startAudio() {
	if (audio !== null)
		return;
	audio = new AudioContext();
	const note = () => { $('disk').dataset.audioState = audio.state; };
	audio.onstatechange = note;
	note();
}

// A source that plays the tone as the sampler does, started at rate times
// its own speed: from the start point; a tone whose mode loops goes round
// from its loop point to its end point until stopped (alternate: forward
// and back), any other plays to its end point.
function startTone(t, rate) {
	startAudio();
	const s = t.samples;
	const sp = span(t, s.length);
	const loop = t.f.loop;
	const round = loops(t) && loop < sp.end;
	const back = round && t.f.mode === LOOP_ALTERNATE ? Math.max(0, sp.end - loop - 2) : 0;
	const length = Math.max(1, sp.end + back);
	const buffer = audio.createBuffer(1, length, t.f.rate);
	const out = buffer.getChannelData(0);
	for (let i = 0; i < sp.end; i++)
		out[i] = s[i] / 32768;
	for (let k = 0; k < back; k++)
		out[sp.end + k] = s[sp.end - 2 - k] / 32768;

	const source = audio.createBufferSource();
	source.buffer = buffer;
	source.playbackRate.value = rate;
	source.connect(audio.destination);
	const seconds = (samples) => samples / t.f.rate; // of the buffer, whatever the rate
	if (round) {
		source.loop = true;
		source.loopStart = seconds(loop);
		source.loopEnd = seconds(length);
		source.start(0, seconds(sp.start));
	} else {
		source.start(0, seconds(sp.start), seconds(sp.end - sp.start));
	}
	audio.resume();
	return source;
}

function stopTone(source) {
	source.onended = null;
	source.stop();
}

// The play button: the tone at its own pitch, one at a time.
function play(t, button) {
	const wasThis = playing !== null && playing.button === button;
	stopPlaying();
	if (wasThis)
		return;
	const source = startTone(t, 1);
	source.onended = () => stopPlaying();
	playing = { source, button };
	label(button, 'Stop');
}

if (typeof module !== 'undefined')
	module.exports = { play, stopPlaying, startTone, stopTone };
