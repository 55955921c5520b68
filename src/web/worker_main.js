// The worker's script: one message from the page, answered by the core
// compiled to WebAssembly (the linker's module) through worker.js, or
// through library_worker.js for a library.
import { libraryMessage, loadInput } from './library_worker.js';
import { createToneripModule } from './tonerip_module.js';
import { readDisk, readLoaded } from './worker.js';

self.onmessage = (e) => {
	const { file, input, name, nameRule } = e.data;
	if (file === undefined && input === undefined) {
		createToneripModule().then((core) => libraryMessage(core, e.data))
			.catch((error) => self.postMessage({ readError: error.message }));
		return;
	}
	createToneripModule()
		.then((core) => (file !== undefined ? readDisk(core, file, name, nameRule)
			: readLoaded(core, loadInput(core, input, name, nameRule))))
		.catch((error) => ({ readError: error.message }))
		.then((disk) => self.postMessage(disk));
};
