// Imports the module that imports it.
import { a } from './cycle_a.js';

export const b = () => a;
