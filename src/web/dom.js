// The page's elements, by their ids in page.html.
export const $ = (id) => document.getElementById(id);
