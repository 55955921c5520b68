// The page's script: the disk view and the library's files, wired to
// the page's elements once it has loaded.
import { FORMATS_READ } from './core_formats.js';
import { listenForFiles } from './library_page.js';
import { start } from './page.js';

document.getElementById('formats-read').textContent = FORMATS_READ;
start(listenForFiles);
