// How the POSIX process runners start the program and collect its status;
// defined in run_binary.cpp and shared with the terminal runner.
#pragma once

#include "run_binary.hpp"

#include <string>
#include <vector>

#include <sys/types.h>

// Forks a child that runs program with the argv words in options.cwd:
// standard input from /dev/null, standard output and error on out and
// err, SIGXFSZ at its default (ignored when wrapped, as a wrapper's own
// log would die of it), the options' file-size limit and ignored
// signals, and no core dump (a signal such as SIGQUIT would leave one in
// the folder, and qemu-user writes its own).  The child exits
// with 126 when it cannot enter the directory and 127 when the program
// cannot start.
pid_t start_child(const std::string &program, std::vector<std::string> words, const RunOptions &options,
		  int out, int err, bool wrapped = false);

// Waits for the child: its exit status, or 128 + the signal number.
int wait_child(pid_t pid);

// A run of the program under way, as run_program starts it (through the
// wrapper and the emulator), its output going to anonymous files.
struct StartedRun {
	pid_t pid;
	int out; // -1 when standard output went to a descriptor of the caller's
	int err;
};

// Starts the run; standard output goes to out when it is a descriptor.
StartedRun start_program(const std::string &binary, const std::vector<std::string> &args,
			 const RunOptions &options = RunOptions(), int out = -1);

// Waits for the run to end: what it wrote, and its status.
RunResult finish_program(const StartedRun &run);
