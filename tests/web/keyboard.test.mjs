// The page's keyboard: the rate a key plays a tone at against its unity
// note, the notes of the computer keys and of MIDI messages, and keys
// held down together.
//   node --test tests/web/keyboard.test.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { playbackRate, noteName, computerKeyNote, midiKey, makeKeys, screenNotes, screenOctaves } from '../../src/web/keyboard.js';

test('a key plays the tone at the equal-tempered rate from its unity note', () => {
	const RATES = [[60, 60, 1], [72, 60, 2], [48, 60, 0.5], [84, 60, 4], [69, 69, 1], [70, 69, 2 ** (1 / 12)],
		[0, 127, 2 ** (-127 / 12)]];
	for (const [note, unity, rate] of RATES)
		assert.ok(Math.abs(playbackRate(note, unity) - rate) < 1e-12, `${note} from ${unity}`);
	assert.deepEqual([0, 59, 60, 61, 69, 127].map(noteName), ['C-1', 'B3', 'C4', 'C#4', 'A4', 'G9']);
});

test('the computer keyboard by physical key, the upper row an octave above the lower', () => {
	const KEYS = [['KeyZ', 48], ['KeyS', 49], ['KeyM', 59], ['Comma', 60], ['Slash', 64], ['KeyQ', 60], ['Digit2', 61],
		['KeyI', 72], ['BracketRight', 79], ['KeyA', null], ['Space', null], ['Digit1', null]];
	for (const [code, note] of KEYS)
		assert.equal(computerKeyNote(code, 48), note, code);
	assert.equal(computerKeyNote('KeyU', 96), 119);
	assert.equal(computerKeyNote('KeyI', 120), null); // past the last MIDI note
});

test('MIDI note-on and note-off, a note-on of velocity 0 ending the note', () => {
	const MESSAGES = [[[0x90, 60, 100], { on: 60 }], [[0x93, 61, 1], { on: 61 }], [[0x90, 60, 0], { off: 60 }],
		[[0x80, 62, 64], { off: 62 }], [[0xB0, 64, 127], null], [[0xF8], null], [[0x90, 60], null]];
	for (const [data, want] of MESSAGES)
		assert.deepEqual(midiKey(Uint8Array.from(data)), want, JSON.stringify(data));
});

test('several keys sound at once; a key held twice sounds once, until its last release', () => {
	const log = [];
	let n = 0;
	const keys = makeKeys({ start: (note) => { log.push(`start ${note}`); return ++n; }, stop: (s) => log.push(`stop ${s}`) });
	assert.deepEqual(log, []); // nothing before a key
	keys.press(60);
	keys.press(64);
	keys.press(60);
	assert.deepEqual(keys.held(), [60, 64]);
	keys.release(60);
	keys.release(67);
	keys.release(64);
	keys.release(60);
	keys.press(72);
	keys.releaseAll();
	assert.deepEqual(log, ['start 60', 'start 64', 'stop 2', 'stop 1', 'start 72', 'stop 3']);
	assert.deepEqual(keys.held(), []);
});

test('the screen shows the octaves that fit, the unity note\'s among them, shifted by octaves inside the MIDI range', () => {
	// unity, octaves, shift: the lowest note.
	const CASES = [[60, 3, 0, 48], [69, 3, 0, 48], [71, 3, 0, 48], [0, 3, 0, 0], [11, 3, 0, 0], [12, 3, 0, 0], [127, 3, 0, 91],
		[100, 3, 0, 84], [110, 3, 0, 91], [69, 1, 0, 60], [69, 2, 0, 48], [127, 1, 0, 115], [0, 1, 0, 0],
		[69, 1, 1, 72], [69, 1, -2, 36], [69, 3, 9, 91], [69, 1, -9, 0]];
	for (const [unity, octaves, shift, low] of CASES) {
		const notes = screenNotes(unity, octaves, shift);
		const length = 12 * octaves + 1;
		assert.deepEqual([notes[0], notes.at(-1), notes.length], [low, low + length - 1, length], `unity ${unity}, ${octaves}, ${shift}`);
		if (shift === 0)
			assert.ok(notes.includes(unity));
	}
	// A white key at least 40 px wide: one octave on a phone, three on a desktop.
	assert.deepEqual([100, 343, 560, 1000, 1200].map(screenOctaves), [1, 1, 2, 3, 3]);
});
