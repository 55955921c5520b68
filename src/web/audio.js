// Playing a tone through Web Audio as the sampler plays it, from its play
// button one at a time, or from the keyboard's keys at their pitch, several
// at once: a reverse tone backwards from its end point to its start point, a
// looping one from the start point and round its loop until stopped (an
// alternate loop forwards and back), any other from the start point to
// the end point.  Whether it loops, and where, is the core's answer, the
// one that -s writes into the file.

import { $ } from './dom.js';

let audio = null;
let playing = null; // { source, button }

// The frames to hand to Web Audio for a tone of the samples (16-bit) and
// the fields f from the core: { frames, offset, length, loopStart,
// loopEnd }, in frames; loopStart and loopEnd only for a loop, length
// only for none.
export function playbackPlan(samples, f) {
	const scale = (v) => v / 32768;
	const start = f.spanStart;
	const end = f.spanEnd;
	if (f.reverse) {
		const frames = new Float32Array(Math.max(1, end - start));
		for (let i = 0; i < end - start; i++)
			frames[i] = scale(samples[end - 1 - i]);
		return { frames, offset: 0, length: end - start };
	}
	// The way back of an alternate loop: from the sample before the end
	// to the one after the loop point, which the way forward plays next.
	const back = f.looped && f.alternate ? Math.max(0, f.loopEnd - f.loopStart - 2) : 0;
	const stop = f.looped ? f.loopEnd : end;
	const frames = new Float32Array(Math.max(1, stop + back));
	for (let i = 0; i < stop; i++)
		frames[i] = scale(samples[i]);
	for (let k = 0; k < back; k++)
		frames[stop + k] = scale(samples[stop - 2 - k]);
	if (f.looped)
		return { frames, offset: start, loopStart: f.loopStart, loopEnd: stop + back };
	return { frames, offset: start, length: end - start };
}

// Whether the button's tone is the one playing.
export const playingFrom = (button) => playing !== null && playing.button === button;

export function stopPlaying() {
	if (playing === null)
		return;
	const { source, button } = playing;
	playing = null;
	stopTone(source);
	label(button, 'Play');
}

// A play button says what it does next, and to which tone.
export function label(button, action) {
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

// Starts the tone at rate times its own speed (a key an octave up plays
// it at 2) and returns its source, which plays until stopTone or its end.
export function startTone(t, rate) {
	startAudio();
	const plan = playbackPlan(t.samples, t.f);
	const buffer = audio.createBuffer(1, plan.frames.length, t.f.rate);
	buffer.copyToChannel(plan.frames, 0);

	const source = audio.createBufferSource();
	source.buffer = buffer;
	source.playbackRate.value = rate;
	source.connect(audio.destination);
	// Times of the buffer, whatever the rate it is played at.
	const seconds = (frames) => frames / t.f.rate;
	if (plan.loopStart !== undefined) {
		source.loop = true;
		source.loopStart = seconds(plan.loopStart);
		source.loopEnd = seconds(plan.loopEnd);
		source.start(0, seconds(plan.offset));
	} else {
		source.start(0, seconds(plan.offset), seconds(plan.length));
	}
	audio.resume();
	return source;
}

export function stopTone(source) {
	source.onended = null;
	source.stop();
}

// The play button: the tone at its own pitch, one tone at a time.
export function play(t, button) {
	const wasThis = playing !== null && playing.button === button;
	stopPlaying();
	if (wasThis)
		return;
	const source = startTone(t, 1);
	source.onended = () => stopPlaying();
	playing = { source, button };
	label(button, 'Stop');
}
