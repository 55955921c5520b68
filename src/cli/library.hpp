// The -c and -a modes: a catalogue of every disk of many files and
// folders, and, for -a, every disk exported into a folder of its own.
#pragma once

#include <string>
#include <vector>

struct LibrarySettings {
	const char *progname = "tonerip";
	const char *export_folder = nullptr; // -a DIR; nullptr for -c
	bool raw_mode = false;               // -r, for -a
	bool smpl_chunk = false;             // -s, for -a
};

// -c prints the catalogue on standard output; -a writes a folder under
// DIR for each disk, with what tonerip -x FILE 11-48 writes into an empty
// folder, and DIR/catalogue.tsv.  Returns 0, or 1 when anything could not
// be read or written.
int run_library(const LibrarySettings &settings, const std::vector<std::string> &paths);
