// A keyboard to play a tone across its range, as the sampler does: a key
// plays the tone faster or slower by the equal-tempered distance from the
// tone's unity note (the note it was recorded at, which the core gives),
// for as long as the key is held.  Keys come from the screen, from the
// computer keyboard's two rows laid out as a piano's white and black keys,
// and from MIDI input where the browser offers it.  Several keys may sound
// at once; nothing sounds until a key is pressed.

const SEMITONES_PER_OCTAVE = 12;
export const MIDI_NOTE_MAX = 127;
const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const BLACK_KEYS = new Set([1, 3, 6, 8, 10]);

// How much faster than recorded a key plays the tone: an octave up
// doubles the rate, an octave down halves it.
export function playbackRate(note, unityNote) {
	return 2 ** ((note - unityNote) / SEMITONES_PER_OCTAVE);
}

// A MIDI note as a musician reads it: 60 is "C4", 69 "A4".
export function noteName(note) {
	return `${NOTE_NAMES[note % SEMITONES_PER_OCTAVE]}${Math.floor(note / SEMITONES_PER_OCTAVE) - 1}`;
}

// The computer keyboard's lower row from Z and the row above from Q, by
// the physical key (KeyboardEvent.code), so that any layout plays the
// same: semitones above the keyboard's lowest C.  The row of digits gives
// the black keys of the upper octave, the row of A-L those of the lower.
const COMPUTER_KEYS = new Map([
	['KeyZ', 0], ['KeyS', 1], ['KeyX', 2], ['KeyD', 3], ['KeyC', 4], ['KeyV', 5], ['KeyG', 6], ['KeyB', 7],
	['KeyH', 8], ['KeyN', 9], ['KeyJ', 10], ['KeyM', 11], ['Comma', 12], ['KeyL', 13], ['Period', 14],
	['Semicolon', 15], ['Slash', 16],
	['KeyQ', 12], ['Digit2', 13], ['KeyW', 14], ['Digit3', 15], ['KeyE', 16], ['KeyR', 17], ['Digit5', 18],
	['KeyT', 19], ['Digit6', 20], ['KeyY', 21], ['Digit7', 22], ['KeyU', 23], ['KeyI', 24], ['Digit9', 25],
	['KeyO', 26], ['Digit0', 27], ['KeyP', 28], ['BracketLeft', 29], ['Equal', 30], ['BracketRight', 31],
]);

// The note of a computer key when the lower row's Z is the note low, or
// null for a key that plays none.
export function computerKeyNote(code, low) {
	const step = COMPUTER_KEYS.get(code);
	if (step === undefined)
		return null;
	const note = low + step;
	return note <= MIDI_NOTE_MAX ? note : null;
}

// What a MIDI message does: { on: note } or { off: note }, or null.  A
// note-on of velocity 0 is a note-off, as running status senders use it.
const MIDI_NOTE_OFF = 0x80;
const MIDI_NOTE_ON = 0x90;
export function midiKey(data) {
	if (data.length < 3)
		return null;
	const kind = data[0] & 0xF0;
	if (kind === MIDI_NOTE_ON && data[2] > 0)
		return { on: data[1] };
	if (kind === MIDI_NOTE_OFF || kind === MIDI_NOTE_ON)
		return { off: data[1] };
	return null;
}

// The keys held down, by note, whatever device pressed them: voice.start
// (note) begins a note and returns what voice.stop takes to end it.  A key
// pressed again while down (a key's auto-repeat, the same note from the
// screen and MIDI) does not start it twice, and it sounds until the last
// of its presses is released.
export function makeKeys(voice) {
	const down = new Map(); // note: { sound, presses }
	return {
		press(note) {
			const held = down.get(note);
			if (held !== undefined) {
				held.presses++;
				return;
			}
			down.set(note, { sound: voice.start(note), presses: 1 });
		},
		release(note) {
			const held = down.get(note);
			if (held === undefined || --held.presses > 0)
				return;
			down.delete(note);
			voice.stop(held.sound);
		},
		releaseAll() {
			for (const held of down.values())
				voice.stop(held.sound);
			down.clear();
		},
		held: () => [...down.keys()],
	};
}

// The notes of the on-screen keyboard: octaves octaves and a key, from
// the C of the tone's unity note's octave, or for more than one octave
// the C below it, so that its own key is on it with room on either side;
// shift moves it by whole octaves.  Held inside the MIDI range.
export function screenNotes(unityNote, octaves = 3, shift = 0) {
	const length = octaves * SEMITONES_PER_OCTAVE + 1;
	const c = unityNote - (unityNote % SEMITONES_PER_OCTAVE) -
		SEMITONES_PER_OCTAVE * Math.floor(octaves / 2) + SEMITONES_PER_OCTAVE * shift;
	const low = Math.max(0, Math.min(MIDI_NOTE_MAX + 1 - length, c));
	return Array.from({ length }, (_, i) => low + i);
}

// How many octaves the on-screen keyboard shows in a width of px pixels:
// as many as keep a white key a finger's width, one to three.
const WHITE_KEY_MIN_PX = 40;
const WHITE_KEYS_PER_OCTAVE = 7;
const SCREEN_OCTAVES_MAX = 3;
export function screenOctaves(px) {
	return Math.max(1, Math.min(SCREEN_OCTAVES_MAX, Math.floor(px / (WHITE_KEYS_PER_OCTAVE * WHITE_KEY_MIN_PX))));
}

// The on-screen keys in element, one button per note, white keys side by
// side across its width and black ones over them, played with a pointer
// (held while pressed) or with Space and Enter on a focused key.  The
// tone's own key is marked.
export function buildScreenKeys(element, notes, unityNote, keys) {
	element.replaceChildren();
	const whites = notes.filter((n) => !BLACK_KEYS.has(n % SEMITONES_PER_OCTAVE)).length;
	element.style.setProperty('--whites', String(whites));
	let white = 0;
	for (const note of notes) {
		const key = document.createElement('button');
		key.type = 'button';
		const black = BLACK_KEYS.has(note % SEMITONES_PER_OCTAVE);
		key.className = black ? 'key black' : 'key white';
		// A black key stands over the line between the white keys on
		// either side of it.
		key.style.setProperty('--at', String(black ? white : white++));
		if (note === unityNote)
			key.classList.add('unity');
		key.dataset.note = String(note);
		key.setAttribute('aria-label', `${noteName(note)}${note === unityNote ? ', the tone\'s own key' : ''}`);
		key.textContent = note % SEMITONES_PER_OCTAVE === 0 || note === unityNote ? noteName(note) : '';
		const up = () => {
			if (key.classList.contains('down')) {
				key.classList.remove('down');
				keys.release(note);
			}
		};
		key.addEventListener('pointerdown', (e) => {
			e.preventDefault();
			key.setPointerCapture?.(e.pointerId);
			key.classList.add('down');
			keys.press(note);
		});
		key.addEventListener('pointerup', up);
		key.addEventListener('pointercancel', up);
		key.addEventListener('keydown', (e) => {
			if ((e.key === ' ' || e.key === 'Enter') && !e.repeat && !key.classList.contains('down')) {
				e.preventDefault();
				key.classList.add('down');
				keys.press(note);
			}
		});
		key.addEventListener('keyup', (e) => {
			if (e.key === ' ' || e.key === 'Enter')
				up();
		});
		key.addEventListener('blur', up);
		element.append(key);
	}
}

// The computer keys that shift the on-screen keyboard and the computer
// keyboard's notes by an octave: the arrows left and right.
const OCTAVE_KEYS = new Map([['ArrowLeft', -1], ['ArrowRight', 1]]);

// The computer keyboard and MIDI input played into keys while enabled()
// holds (the tone's view is open and no text field has the focus); the
// lower row's Z plays lowNote().
export function listenForKeys(target, keys, lowNote, enabled, shiftOctave) {
	const pressed = new Map(); // code: note, so that a release ends what was begun
	target.addEventListener('keydown', (e) => {
		if (e.repeat || e.ctrlKey || e.metaKey || e.altKey || !enabled(e))
			return;
		if (OCTAVE_KEYS.has(e.code)) {
			e.preventDefault();
			shiftOctave(OCTAVE_KEYS.get(e.code));
			return;
		}
		const note = computerKeyNote(e.code, lowNote());
		if (note === null || pressed.has(e.code))
			return;
		e.preventDefault();
		pressed.set(e.code, note);
		keys.press(note);
	});
	target.addEventListener('keyup', (e) => {
		if (!pressed.has(e.code))
			return;
		keys.release(pressed.get(e.code));
		pressed.delete(e.code);
	});
	// A window that loses the focus gets no key releases.
	window.addEventListener('blur', () => {
		pressed.clear();
		keys.releaseAll();
	});
}

// MIDI input, where the browser offers it and the user allows it: every
// input's note-on and note-off.  Resolves to the number of inputs, or to
// null where there is no MIDI.
export async function listenForMidi(keys, enabled) {
	if (typeof navigator === 'undefined' || typeof navigator.requestMIDIAccess !== 'function')
		return null;
	let access;
	try {
		access = await navigator.requestMIDIAccess();
	} catch {
		return null;
	}
	const hook = (input) => {
		input.onmidimessage = (e) => {
			const k = midiKey(e.data);
			if (k === null)
				return;
			if (k.on !== undefined && enabled())
				keys.press(k.on);
			else if (k.off !== undefined)
				keys.release(k.off);
		};
	};
	access.inputs.forEach(hook);
	access.onstatechange = (e) => {
		if (e.port.type === 'input' && e.port.state === 'connected')
			hook(e.port);
	};
	return access.inputs.size;
}
