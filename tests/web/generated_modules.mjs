// Lets node's tests import the modules that the build makes for the page
// (core_formats.js), which are not in the source tree: an import of one
// is taken from the folder TONERIP_GENERATED_JS names.
//   node --import ./generated_modules.mjs --test ...
import { register } from 'node:module';

register('./generated_hooks.mjs', import.meta.url);
