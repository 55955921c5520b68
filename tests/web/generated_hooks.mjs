// The resolve hook of generated_modules.mjs.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const GENERATED = ['core_formats.js'];

export async function resolve(specifier, context, next) {
	const name = path.posix.basename(specifier);
	const dir = process.env.TONERIP_GENERATED_JS;
	if (dir !== undefined && specifier.startsWith('.') && GENERATED.includes(name))
		return { url: pathToFileURL(path.join(dir, name)).href, shortCircuit: true };
	return next(specifier, context);
}
