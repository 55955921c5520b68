// The name of the guarded file, which both platform files keep the same
// way: copied before the file exists, so that a signal handler (or, on
// Windows, the console handler's thread) only reads memory that is ready
// and calls one function that removes a file.
#pragma once

#include "platform/platform.hpp"

#include <atomic>

extern char guarded_path[GUARDED_PATH_BYTES + 1];
// A lock-free atomic may be read in a signal handler.
extern std::atomic<bool> guard_armed;

// Arms the guard for the name; false when it is too long to be held.
bool arm_guard(const char *path);
