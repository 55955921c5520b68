// Asks for a name its module does not export.
import { missing } from './one.js';

missing();
