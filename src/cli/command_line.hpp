// Option scanning and the choice of run mode.
#pragma once

#include <string>

// The state of a scan over the argument vector.
struct OptionScanner {
	int index = 1;                  // next argument to examine; first operand at the end
	const char *cluster = nullptr;  // option letters of the current argument not yet taken
	int option = 0;                 // the option character last met
	const char *argument = nullptr; // its argument, for l, x and X
};

inline constexpr int SCAN_END = -1;
inline constexpr int SCAN_ERROR = '?';

// The name diagnostics give the program: argv[0]'s last path component as
// the platform reads it, or "tonerip" when argv[0] is missing or empty.
std::string invocation_name(const char *argv0);

// One scanner step: an option letter, SCAN_ERROR (after a diagnostic on
// standard error) or SCAN_END.
int scan_option(OptionScanner &scan, int argc, char *const argv[], const char *progname);

// Writes the usage text to standard output.
void print_usage();

// Scans the command line and runs the chosen mode; returns the exit status.
int run_command_line(int argc, char *const argv[]);
