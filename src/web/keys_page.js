// The disk view's keyboard: one original tone chosen at a time, played
// from the on-screen keys, the computer keyboard and MIDI input at the
// pitch of each key against the tone's unity note.  The rate each key
// gives Web Audio is kept on the keyboard's element (data-rates), so that
// what is played can be seen.

import { startTone, stopTone } from './audio.js';
import { $ } from './dom.js';
import {
	MIDI_NOTE_MAX, buildScreenKeys, listenForKeys, listenForMidi, makeKeys, noteName, playbackRate, screenNotes, screenOctaves
} from './keyboard.js';

let keyTone = null; // the tone the keys play
let keys = null;
let octaveShift = 0; // octaves the keys are moved from where the tone put them

function sounding() {
	const rates = keys.held().map((note) => playbackRate(note, keyTone.unity));
	$('keyboard').dataset.rates = JSON.stringify(rates);
}

// The notes on the screen: as many octaves as the keyboard's width holds.
function shownNotes() {
	return screenNotes(keyTone.unity, screenOctaves($('keyboard').clientWidth), octaveShift);
}

function showScreenKeys() {
	keys.releaseAll();
	const notes = shownNotes();
	buildScreenKeys($('keyboard'), notes, keyTone.unity, keys);
	$('octave-shown').textContent = `${noteName(notes[0])} to ${noteName(notes.at(-1))}`;
	$('octave-down').disabled = notes[0] === 0;
	$('octave-up').disabled = notes.at(-1) === MIDI_NOTE_MAX;
}

// The keys moved by octaves (-1 down, 1 up), as far as the MIDI range
// goes.
function shiftOctave(by) {
	if (keyTone === null)
		return;
	const before = shownNotes()[0];
	octaveShift += by;
	if (shownNotes()[0] === before)
		octaveShift -= by;
	else
		showScreenKeys();
}

// The tone the keys play, its keys on the screen from its own octave.
function chooseKeyTone(t) {
	keyTone = t;
	octaveShift = 0;
	showScreenKeys();
	$('keyboard').dataset.unity = String(t.unity);
}

// The keys again for a new width, where it holds more or fewer octaves.
export function fitScreenKeys() {
	if (keyTone !== null && !$('disk').hidden && $('keyboard').children.length !== shownNotes().length)
		showScreenKeys();
}

// The select of the disk's original tones that have samples to play.
export function showKeyTones(originals) {
	const playable = originals.filter((t) => t.samples !== undefined);
	$('keys-part').hidden = playable.length === 0;
	const select = $('key-tone');
	select.replaceChildren(...playable.map((t) => {
		const option = document.createElement('option');
		option.value = String(t.slot);
		option.textContent = `${t.number}  ${t.name}`;
		return option;
	}));
	select.onchange = () => chooseKeyTone(playable.find((t) => String(t.slot) === select.value));
	if (playable.length > 0)
		chooseKeyTone(playable[0]);
}

// Keys play while a disk is shown and the focus is not in a field that
// takes typing.
function keysEnabled(e) {
	const target = e === undefined ? null : e.target;
	return keyTone !== null && !$('disk').hidden &&
		!(target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement);
}

export function listenForKeyboard() {
	keys = makeKeys({
		start(note) {
			const source = startTone(keyTone, playbackRate(note, keyTone.unity));
			queueMicrotask(sounding);
			return source;
		},
		stop(source) {
			stopTone(source);
			queueMicrotask(sounding);
		},
	});
	// Z is the lowest key on the screen, Q an octave above it.
	const lowNote = () => shownNotes()[0];
	listenForKeys(document, keys, lowNote, keysEnabled, shiftOctave);
	$('octave-down').addEventListener('click', () => shiftOctave(-1));
	$('octave-up').addEventListener('click', () => shiftOctave(1));
	$('midi').addEventListener('click', async () => {
		const inputs = await listenForMidi(keys, keysEnabled);
		$('midi-status').textContent = inputs === null ? 'This browser offers no MIDI input.'
			: `${inputs} MIDI input${inputs === 1 ? '' : 's'} connected.`;
	});
}

export function clearKeys() {
	if (keys !== null)
		keys.releaseAll();
	keyTone = null;
}
