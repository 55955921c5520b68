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
	long file_size_limit = -1;             // RLIMIT_FSIZE in bytes, SIGXFSZ left at its default; -1: none
	std::string argv0 = "";                // empty: the binary's path
	std::vector<int> ignored_signals = {}; // ignored from the start, as nohup ignores SIGHUP (POSIX only)
};

// Runs binary with args (argv[1] onward), through the program named by
// the environment variable TONERIP_TEST_WRAPPER when it is set, and under
// the emulator of a cross build.
RunResult run_program(const std::string &binary, const std::vector<std::string> &args,
		      const RunOptions &options = RunOptions());

// Runs a script with /bin/sh -c, through TONERIP_TEST_WRAPPER like the
// program.  In the script, program_command(TONERIP_BINARY) runs the program.
RunResult run_shell(const std::string &script, const RunOptions &options = RunOptions());
std::string program_command(const std::string &binary);

// The argument vector that starts the program on this host: the binary,
// behind the emulator of a cross build.
std::vector<std::string> program_words(const std::string &binary);

// What some tests need and not every host has.
enum class Facility {
	FILE_SIZE_LIMIT,   // RunOptions::file_size_limit
	SYMBOLIC_LINKS,    // made by anyone
	FULL_DEVICE,       // /dev/full, on which every write fails, and run_shell
	REMOVABLE_CWD,     // a process's current directory removed under it, and run_shell
	DIRECTORY_AS_FILE, // fopen of a directory for reading
	SPECIAL_FILES,     // FIFOs made by mkfifo, /dev/null and /dev/stdin, and run_shell
	MAPPED_FAULTS,     // a read past the end of a file cut under its mapping reaches our handler
};

// Why the host lacks the facility, or nullptr when it has it.
const char *missing(Facility facility);

// Skips the test, giving the reason, on a host that lacks the facility.
#define SKIP_WITHOUT(facility)                                                                               \
	if (const char *why_missing = missing(Facility::facility))                                           \
	GTEST_SKIP() << why_missing

// The last component of the file's short 8.3 name on Windows, in UTF-8;
// empty where the host or its file system gives names none.
std::string short_name(const std::string &path);

// Holds a file open, where the host can, so that no other process can
// delete, rename or replace it while the object lives.
struct HeldOpen {
	explicit HeldOpen(const std::string &path);
	~HeldOpen();
	HeldOpen(const HeldOpen &) = delete;
	HeldOpen &operator=(const HeldOpen &) = delete;
	bool held = false;
	void *handle = nullptr;
};

// Why arguments cannot reach the program unchanged on this host, or
// nullptr when they can.
const char *unpassable(const std::vector<std::string> &args);

// A fresh, empty directory under the system's temporary directory,
// removed with everything in it when the object goes away.
struct ScratchDir {
	ScratchDir();
	~ScratchDir();
	ScratchDir(const ScratchDir &) = delete;
	ScratchDir &operator=(const ScratchDir &) = delete;
	std::string path;
	std::string file(const std::string &name) const { return path + "/" + name; }
	// The names in the directory, in UTF-8, sorted.
	std::vector<std::string> list() const;
	// Whether its file system takes names that differ only in the case
	// of ASCII letters for one (Windows, and macOS by default).
	bool folds_case() const;
};
