// What differs between the systems tonerip runs on.  The rest of the
// program calls these and never asks which system it is on.
#pragma once

#include <cstdio>

// Sets the process up to behave alike everywhere; called first in main.
void prepare_process();

// Whether the stream is a terminal rather than a pipe or a file.
bool is_terminal(std::FILE *stream);

// Whether anything exists under the name: a file, a directory, or a
// symbolic link, even one that points nowhere.
bool path_taken(const char *path);

// A new file opened for binary writing; nullptr, with errno set, when the
// name exists in any form.  Never follows a link.
std::FILE *create_new_file(const char *path);

// Removes the entry of that name so that a new file can take it; a link
// goes, not what it points to.  Returns 0 (also when there was nothing to
// remove) or an errno value.
int remove_entry(const char *path);
