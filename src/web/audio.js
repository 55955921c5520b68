// Playing a tone through Web Audio, one at a time, as the sampler plays
// it: a reverse tone backwards from its end point to its start point, a
// looping one from the start point and round its loop until stopped (an
// alternate loop forwards and back), any other from the start point to
// the end point.  Whether it loops, and where, is the core's answer, the
// one that -s writes into the file.

let audio = null;
let playing = null; // { source, button }

// The frames to hand to Web Audio for a tone of the samples (16-bit) and
// the fields f from the core: { frames, offset, length, loopStart,
// loopEnd }, in frames; loopStart and loopEnd only for a loop, length
// only for none.
function playbackPlan(samples, f) {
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
	const plan = playbackPlan(t.samples, t.f);
	const buffer = audio.createBuffer(1, plan.frames.length, rate);
	buffer.copyToChannel(plan.frames, 0);

	const source = audio.createBufferSource();
	source.buffer = buffer;
	source.connect(audio.destination);
	if (plan.loopStart !== undefined) {
		source.loop = true;
		source.loopStart = plan.loopStart / rate;
		source.loopEnd = plan.loopEnd / rate;
		source.start(0, plan.offset / rate);
	} else {
		source.start(0, plan.offset / rate, plan.length / rate);
	}
	source.onended = () => stopPlaying();
	playing = { source, button };
	label(button, 'Stop');
	audio.resume();
}

if (typeof module !== 'undefined')
	module.exports = { playbackPlan, play, stopPlaying };
