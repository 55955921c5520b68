// The disk view's keyboard: one original tone chosen at a time, played
// from the on-screen keys, the computer keyboard and MIDI input at the
// pitch of each key against the tone's unity note.  The rate each key
// gives Web Audio is kept on the keyboard's element (data-rates), so that
// what is played can be seen.

import { startTone, stopTone } from './audio.js';
import { $ } from './dom.js';
import { buildScreenKeys, listenForKeys, listenForMidi, makeKeys, playbackRate, screenNotes } from './keyboard.js';

let keyTone = null; // the tone the keys play
let keys = null;

function sounding() {
	const rates = keys.held().map((note) => playbackRate(note, keyTone.unity));
	$('keyboard').dataset.rates = JSON.stringify(rates);
}

// The tone the keys play, its keys on the screen from its own octave.
function chooseKeyTone(t) {
	keys.releaseAll();
	keyTone = t;
	buildScreenKeys($('keyboard'), t.unity, keys);
	$('keyboard').dataset.unity = String(t.unity);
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
	const lowNote = () => screenNotes(keyTone.unity)[0];
	listenForKeys(document, keys, lowNote, keysEnabled);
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
