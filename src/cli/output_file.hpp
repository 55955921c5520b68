// How a tone's file reaches its name: written under a hidden temporary
// name in the same folder and moved into place only when it is complete,
// so that a name never holds a cut-off file, not even after an interrupt.
#pragma once

#include "platform/platform.hpp"

#include <cstdio>
#include <string>

// How finish_output moves a finished file to its name; a test may hand
// it another.
using MoveIntoPlace = int (*)(const char *from, const char *final, Replace replace);

// A file being written: its stream and the temporary name it has until
// finish_output gives it its own.
struct OutputFile {
	std::FILE *stream = nullptr;
	std::string temporary_name;
	bool guarded = false; // the guarded file of the process
};

// Creates the temporary file, exclusively, in the current directory,
// under a name that no tone can produce and that ls does not show.  It is
// the guarded file (platform.hpp).  Returns 0, or an errno value.
int open_output(OutputFile &out);

// The same in the folder, or in the current directory for nullptr.  A
// file in a folder is not guarded: that is a library export's temporary
// folder, which has no final name yet.  Threads may call this at once.
int open_output(OutputFile &out, const char *folder);

// Creates a new folder inside the folder under a temporary name of the
// same kind, for a library export's disk.  Returns 0, or an errno value.
int make_temporary_folder(const std::string &folder, std::string &path);

// Each call of open_output takes a temporary name of its own, which no
// earlier file of the process had: a temporary file that could not be
// removed, or one left by an earlier process of the same id, never
// stands in the way of a later file.

// Closes the stream and, when err is 0 and the close succeeds, moves the
// file into place under name with move: replacing a file or link of the
// name with Replace::FILES_AND_LINKS, else only when nothing has the name
// (EEXIST).  Where the file system can neither link nor rename
// (MOVE_UNSUPPORTED), the bytes are copied to name directly instead.  The
// temporary file is gone afterwards on every path, and no longer guarded
// if it was.
// Returns err, or the errno value of the step that failed.
int finish_output(OutputFile &out, int err, const std::string &name, Replace replace,
		  MoveIntoPlace move = move_into_place);
