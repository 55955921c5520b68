// The page's script: the disk view and the library's files, wired to
// the page's elements once it has loaded.
import { listenForFiles } from './library_page.js';
import { start } from './page.js';

start(listenForFiles);
