// The frames the page's player hands to Web Audio, for each way a tone
// is played.
//   node --test tests/web/audio.test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { playbackPlan } from '../../src/web/audio.js';

test('playback: the frames handed to Web Audio', () => {
	const samples = Int16Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((v) => v * 3276.8));
	const frames = (plan) => Array.from(plan.frames, (v) => Math.round(v * 10));
	const base = { spanStart: 2, spanEnd: 8, looped: 0, alternate: 0, loopStart: 2, loopEnd: 8, reverse: 0 };
	// Reverse: from the end point back to the start point, once.
	const reverse = playbackPlan(samples, { ...base, reverse: 1 });
	assert.deepEqual(frames(reverse), [7, 6, 5, 4, 3, 2]);
	assert.deepEqual([reverse.offset, reverse.length, reverse.loopStart], [0, 6, undefined]);
	// One-shot: from the start point to the end point.
	const once = playbackPlan(samples, base);
	assert.deepEqual([once.offset, once.length, once.loopStart], [2, 6, undefined]);
	// Forward: round from the loop point to the end point.
	const forward = playbackPlan(samples, { ...base, looped: 1, loopStart: 4 });
	assert.deepEqual(frames(forward), [0, 1, 2, 3, 4, 5, 6, 7]);
	assert.deepEqual([forward.offset, forward.loopStart, forward.loopEnd], [2, 4, 8]);
	// Alternate: forwards to the end, back to the sample after the loop
	// point, then forwards again from it.
	const alternate = playbackPlan(samples, { ...base, looped: 1, alternate: 1, loopStart: 4 });
	assert.deepEqual(frames(alternate), [0, 1, 2, 3, 4, 5, 6, 7, 6, 5]);
	assert.deepEqual([alternate.loopStart, alternate.loopEnd], [4, 10]);
});
