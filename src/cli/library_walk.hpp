// The disks that the paths of -c and -a name: files as they are given,
// folders walked to the bottom, the files of a KryoFlux set as one disk.
#pragma once

#include <string>
#include <vector>

// One thing to read: a file, or the files of one folder that are named
// as the files of one KryoFlux stream set.
struct LibraryInput {
	// The path the catalogue shows: as given or found; of a set, its
	// folder and the name of its file of cylinder 0, head 0 (that is,
	// the set's name), whichever of its files are there.
	std::string path;
	// The files, in byte order of their names: one, or those of the set.
	std::vector<std::string> files;
	bool set = false;
};

// The inputs of the paths, in order: each path in turn, and in a folder
// the entries in walk order (walk_order): by their names' bytes, a set
// where the first of its files that are there stands, each folder's
// entries where the folder stands.  A path or a folder that cannot be
// read is said on standard error, "tonerip: PATH: reason", and counted
// in failures.  The folder left_out (of -a, nullptr for none) is not
// walked: a library exported into a folder inside it is not read as a
// part of it.
std::vector<LibraryInput> library_inputs(const std::vector<std::string> &paths, const char *left_out,
					 const char *progname, int &failures);
