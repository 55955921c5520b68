// Imports a module that imports it back.
import { b } from './cycle_b.js';

export const a = () => b;
