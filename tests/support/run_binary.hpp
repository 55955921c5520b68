// Running the real tonerip binary in a directory and capturing all it says.
#pragma once

#include <string>
#include <vector>

struct RunResult {
	std::string out;
	std::string err;
	int status; // exit status, or 128 + signal number
};

struct RunOptions {
	std::string cwd = ".";
	long file_size_limit = -1; // RLIMIT_FSIZE in bytes, SIGXFSZ left at its default; -1: none
	std::string argv0 = "";    // empty: the binary's path
};

// Runs binary with args (argv[1] onward), through the program named by
// the environment variable TONERIP_TEST_WRAPPER when it is set.
RunResult run_program(const std::string &binary, const std::vector<std::string> &args,
		      const RunOptions &options = RunOptions());

// A fresh, empty directory under the system's temporary directory,
// removed with everything in it when the object goes away.
struct ScratchDir {
	ScratchDir();
	~ScratchDir();
	ScratchDir(const ScratchDir &) = delete;
	ScratchDir &operator=(const ScratchDir &) = delete;
	std::string path;
	std::string file(const std::string &name) const { return path + "/" + name; }
	// The names in the directory, sorted.
	std::vector<std::string> list() const;
};
