// Option scanning and the choice of run mode.
#pragma once

#include <string>

// The name diagnostics give the program: argv[0]'s last path component as
// the platform reads it, or "tonerip" when argv[0] is missing or empty.
std::string invocation_name(const char *argv0);

// Scans the command line and runs the chosen mode; returns the exit status.
int run_command_line(int argc, char *const argv[]);
