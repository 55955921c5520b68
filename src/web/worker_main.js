// The worker's script: one message from the page, answered by the core
// compiled to WebAssembly (the linker's module) through worker.js, or
// through library_worker.js for a library.
import { libraryMessage, loadInput, wholeInput } from './library_worker.js';
import { createToneripModule } from './tonerip_module.js';
import { playableTone, readDisk, readLoaded } from './worker.js';

// The module is made as the worker starts, before the page has a job for
// it: the page keeps a worker ready.
const made = createToneripModule();

self.onmessage = (e) => {
	const { file, input, name, nameRule, playSlot } = e.data;
	if (file === undefined && input === undefined) {
		made.then((core) => libraryMessage(core, e.data))
			.catch((error) => self.postMessage({ readError: error.message }));
		return;
	}
	if (playSlot !== undefined) {
		Promise.all([made, wholeInput(input)])
			.then(([core, whole]) => playableTone(core, loadInput(core, whole, name, false), playSlot))
			.catch((error) => ({ error: error.message }))
			.then((tone) => self.postMessage({ tone }, tone.samples ? [tone.samples.buffer] : []));
		return;
	}
	made
		.then(async (core) => (file !== undefined ? readDisk(core, file, name, nameRule)
			: readLoaded(core, loadInput(core, await wholeInput(input), name, nameRule))))
		.catch((error) => ({ readError: error.message }))
		.then((disk) => self.postMessage(disk));
};
