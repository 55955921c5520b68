// The page's scripts as the page has them: the files of src/web made into
// one strict script in the order given (as src/web/CMakeLists.txt lists
// them), run in a function of its own in this node, which hands back the
// top-level names asked for.  So a script is tested with the names that
// the scripts before it define, and with node's own typed arrays.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const source = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'web');

export function pageScripts(files, names) {
	// A script ends by handing its names to module.exports for node; here
	// there is no module, as in the page.
	const body = files.map((f) => fs.readFileSync(path.join(source, f), 'utf8')).join('\n');
	const code = `(function () {\n'use strict';\n${body}\nreturn { ${names.join(', ')} };\n})()`;
	return vm.runInThisContext(code, { filename: files.join('+') });
}
