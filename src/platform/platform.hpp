// What differs between the systems tonerip runs on.  The rest of the
// program calls these and never asks which system it is on.
#pragma once

#include <cstdio>
#include <string_view>

// Sets the process up to behave alike everywhere; called first in main.
void prepare_process();

// Whether the stream is a terminal rather than a pipe or a file.
bool is_terminal(std::FILE *stream);

// The name the program was invoked by, for diagnostics: the last path
// component of argv[0].  Windows takes a backslash as a separator too and
// drops the ".exe" of the program file, in any case.
std::string_view invocation_base_name(std::string_view argv0);

// Whether file names must also keep to the rules of Windows (no device
// names, none of the characters it forbids).
bool windows_file_names();

// Whether anything exists under the name: a file, a directory, or a
// symbolic link, even one that points nowhere.
bool path_taken(const char *path);

// A new file opened for binary writing; nullptr, with errno set, when the
// name exists in any form.  Never follows a link.
std::FILE *create_new_file(const char *path);

// Removes the entry of that name so that a new file can take it; a link
// goes, not what it points to, and a read-only file goes like any other.
// Returns 0 (also when there was nothing to remove), EISDIR for a
// directory, or another errno value.
int remove_entry(const char *path);
