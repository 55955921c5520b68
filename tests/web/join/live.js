// A live binding, which a joined script cannot keep.
export let count = 0;
