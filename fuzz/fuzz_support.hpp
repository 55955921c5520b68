// What the two fuzz targets share: a parent folder on tmpfs where the
// machine has one, a fresh scratch folder inside it for every run, runs of
// the program's own dispatch with their output captured, and the checks
// that compare what a run did with what it had to do.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using FileMap = std::map<std::string, std::string>; // name to bytes

struct CapturedRun {
	std::string out;
	std::string err;
	int status;
};

// Creates the parent folder (under /dev/shm when it can, else the
// temporary directory) and makes it the current one.  Corpus and
// artifact paths given to libFuzzer must therefore be absolute.
void enter_parent_folder();

// Prints what went wrong to standard error, which reaches the fuzzer's
// log, and aborts so that the input is kept.
[[noreturn]] void fail(const std::string &what);

// A new, empty folder of that name in the parent; its path.
std::string make_folder(const std::string &name);

// Reads a whole file; writes one.
std::string slurp(const std::filesystem::path &path);
void spill(const std::filesystem::path &path, const std::string &bytes);

// Runs the program's dispatch over words (words[0] is the invocation
// name) in the folder, its output captured; a size_limit of 0 or more
// holds each file the run writes to that many bytes, as the shell's
// ulimit -f does.
CapturedRun run_in_folder(const std::vector<std::string> &words, const std::string &folder,
			  long size_limit = -1);

// As run_in_folder, in a fresh scratch folder inside the parent that
// holds the files before and the empty folders named by directories;
// fills after with the files the folder holds afterwards, then removes
// it.  Any other entry, or a missing one of the directories, fails.
CapturedRun run_in_scratch(const std::vector<std::string> &words, const FileMap &before, FileMap &after,
			   const std::set<std::string> &directories = {}, long size_limit = -1);

// Fails unless the parent folder holds exactly the names given.
void expect_parent_holds(const std::set<std::string> &names);

// Fails, naming the run and the difference, unless the run did what was
// expected of it.
void expect_run(const std::string &what, const CapturedRun &got, const std::string &out,
		const std::string &err, int status);
void expect_files(const std::string &what, const FileMap &got, const FileMap &want);

// The bytes of a string as a printable C literal, for messages.
std::string printable(const std::string &bytes);
