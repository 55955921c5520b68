// The progress of a library run on a terminal: one line on standard
// error, "tonerip: 12 of 100 disks read", rewritten in place.  Nothing is
// shown when standard error is no terminal.
#pragma once

#include <cstddef>
#include <string>

struct Progress {
	bool shown = false; // standard error is a terminal
	std::string prefix; // "tonerip: "
	std::string words;  // " disks read"
	std::size_t total = 0;
	std::size_t drawn = 0; // the length of the line on the screen, 0 for none
};

Progress start_progress(const char *progname, std::size_t total, const char *words);

// Draws the line anew with done items, when that changes it.
void show_progress(Progress &p, std::size_t done);

// Takes the line off the screen, so that a diagnostic or the next phase
// starts at the left margin; show_progress draws it again.
void clear_progress(Progress &p);
