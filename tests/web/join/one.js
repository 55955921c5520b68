// Exports one name.
export const one = 1;
