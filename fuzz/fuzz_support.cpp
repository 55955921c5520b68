/*
 * Runs the program's dispatch inside the fuzzer's own process and holds its output, status and
 * leftover files to what a caller expects. enter_parent_folder has to come first: it sets
 * parent_path and makes that folder current, which the relative names of the capture files rely
 * on. run_in_scratch then fills a new folder, hands it to run_in_folder, which comes back to the
 * parent when the dispatch returns, and reads the folder into a map. The expect_ functions compare
 * such results and end in fail, which aborts, at the first mismatch.
 */
#include "fuzz_support.hpp"

#include "cli/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *SHARED_MEMORY = "/dev/shm";
constexpr const char *SCRATCH = "scratch";
constexpr const char *OUT_FILE = ".out";
constexpr const char *ERR_FILE = ".err";

// At file level because the atexit handler, a lambda without captures, needs it as well as the
// functions that return to the parent or look into it.
std::string parent_path;

} // namespace

std::string slurp(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	// Takes the bytes unformatted, blanks and zero bytes included. A file that cannot be opened
	// gives an empty string, the same as an empty file.
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spill(const fs::path &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	if (!out)
		fail("cannot write " + path.string());
}

namespace {

// The program writes through the C streams stdout and stderr, so those
// are pointed at capture files for a run (glibc lets them be assigned).
// The descriptors stay as they are: a sanitizer report during the run
// still reaches the fuzzer's log.
struct Capture {
	std::FILE *out;
	std::FILE *err;
	std::FILE *saved_out;
	std::FILE *saved_err;
};

Capture capture_streams()
{
	std::fflush(stdout);
	std::fflush(stderr);
	// Opened by relative name, so the parent must still be the current folder; "w" empties what
	// the last run left.
	Capture c{std::fopen(OUT_FILE, "w"), std::fopen(ERR_FILE, "w"), stdout, stderr};
	if (c.out == nullptr || c.err == nullptr)
		fail("cannot open the capture files");
	stdout = c.out;
	stderr = c.err;
	return c;
}

void release_streams(const Capture &c)
{
	// The real streams go back first, so that a failed close is reported in the log and not in a
	// capture file.
	stdout = c.saved_out;
	stderr = c.saved_err;
	if (std::fclose(c.out) != 0 || std::fclose(c.err) != 0)
		fail("cannot write the capture files");
}

} // namespace

[[noreturn]] void fail(const std::string &what)
{
	std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
	std::fflush(stderr);
	std::abort();
}

std::string printable(const std::string &bytes)
{
	std::string s = "\"";
	// Unsigned, so that byte 0xE9 is printed as \xE9; a negative char would be widened to FFFFFFE9
	// and cut off by the buffer.
	for (unsigned char c : bytes) {
		char esc[8];
		if (c == '\n') {
			s += "\\n";
		} else if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
			std::snprintf(esc, sizeof esc, "\\x%02X", c);
			s += esc;
		} else {
			s += static_cast<char>(c);
		}
	}
	return s + "\"";
}

void enter_parent_folder()
{
	std::error_code ec;
	fs::path base = fs::is_directory(SHARED_MEMORY, ec) && access(SHARED_MEMORY, W_OK) == 0
				? fs::path(SHARED_MEMORY)
				: fs::temp_directory_path();
	// mkdtemp replaces the X's in this string itself, so it holds the real name afterwards.
	static std::string folder = (base / "tonerip-fuzz-XXXXXX").string();
	if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0)
		fail("no parent folder");
	parent_path = folder;
	// Gone at a normal end; after a failure it stays for a look.
	std::atexit([] {
		std::error_code ec;
		fs::remove_all(parent_path, ec);
	});
}

std::string make_folder(const std::string &name)
{
	fs::path folder = fs::path(parent_path) / name;
	std::error_code ec;
	if (!fs::create_directory(folder, ec))
		fail("the folder " + name + " was left behind");
	return folder.string();
}

CapturedRun run_in_folder(const std::vector<std::string> &words, const std::string &folder, long size_limit)
{
	// argv points into these copies, which are writable and must live until the dispatch returns.
	std::vector<std::string> copy(words);
	std::vector<char *> argv;
	for (std::string &w : copy)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	Capture capture = capture_streams();
	if (chdir(folder.c_str()) != 0)
		fail("cannot enter the folder of a run");
	// As the program itself does, the run ignores SIGXFSZ (libFuzzer
	// catches it otherwise): a write past the limit then fails.
	rlimit unlimited{};
	getrlimit(RLIMIT_FSIZE, &unlimited);
	auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
	if (size_limit >= 0) {
		rlimit limited = unlimited;
		// Only the soft limit is lowered; the hard one stays, so the process may raise it again
		// after the run. A limit of 0 counts as one, a negative number means none.
		limited.rlim_cur = static_cast<rlim_t>(size_limit);
		setrlimit(RLIMIT_FSIZE, &limited);
	}
	int status = run_command_line(static_cast<int>(copy.size()), argv.data());
	std::fflush(stdout);
	std::fflush(stderr);
	// The limit is lifted before the old handler returns, so no write can meet the limit with that
	// handler in place.
	setrlimit(RLIMIT_FSIZE, &unlimited);
	std::signal(SIGXFSZ, xfsz);
	if (chdir(parent_path.c_str()) != 0)
		fail("cannot leave the folder of a run");
	release_streams(capture);
	// Read only now: the streams are closed, so all output is in the files, and their relative
	// names resolve in the parent again.
	return CapturedRun{slurp(OUT_FILE), slurp(ERR_FILE), status};
}

CapturedRun run_in_scratch(const std::vector<std::string> &words, const FileMap &before, FileMap &after,
			   const std::set<std::string> &directories, long size_limit)
{
	fs::path scratch = make_folder(SCRATCH);
	std::error_code ec;
	for (const auto &[name, bytes] : before)
		spill(scratch / name, bytes);
	for (const std::string &name : directories)
		fs::create_directory(scratch / name, ec);

	CapturedRun run = run_in_folder(words, scratch.string(), size_limit);
	// Callers reuse one map for run after run, so names from an earlier run must not linger.
	after.clear();
	std::size_t folders = 0;
	for (const fs::directory_entry &e : fs::directory_iterator(scratch, ec)) {
		std::string name = e.path().filename().string();
		// is_directory follows links, so a link put in place of an expected folder needs the
		// second test to be noticed.
		if (directories.count(name) != 0 && e.is_directory(ec) && !e.is_symlink(ec)) {
			folders++;
			continue;
		}
		if (!e.is_regular_file(ec) || e.is_symlink(ec))
			fail("not a regular file: " + printable(name));
		after[name] = slurp(e.path());
	}
	// The names are distinct, so a lower count means one is missing or has become a file. What
	// lies inside these folders is not looked at.
	if (folders != directories.size())
		fail("a folder the run must not touch is gone");
	// make_folder fails on a folder that exists, so the next run depends on this removal.
	fs::remove_all(scratch, ec);
	return run;
}

void expect_parent_holds(const std::set<std::string> &names)
{
	// The capture files may be there but need not be: the first loop accepts them through want,
	// the second passes over them when absent.
	std::set<std::string> held{OUT_FILE, ERR_FILE};
	std::set<std::string> want(names);
	want.insert(held.begin(), held.end());
	std::set<std::string> got;
	std::error_code ec;
	for (const fs::directory_entry &e : fs::directory_iterator(parent_path, ec))
		got.insert(e.path().filename().string());
	for (const std::string &name : got)
		if (want.count(name) == 0)
			fail("outside the scratch folder: " + printable(name));
	for (const std::string &name : want)
		if (got.count(name) == 0 && held.count(name) == 0)
			fail("gone from the parent folder: " + printable(name));
}

void expect_run(const std::string &what, const CapturedRun &got, const std::string &out,
		const std::string &err, int status)
{
	if (got.out != out)
		fail(what + ": standard output " + printable(got.out) + ", want " + printable(out));
	if (got.err != err)
		fail(what + ": standard error " + printable(got.err) + ", want " + printable(err));
	if (got.status != status)
		fail(what + ": status " + std::to_string(got.status) + ", want " + std::to_string(status));
}

void expect_files(const std::string &what, const FileMap &got, const FileMap &want)
{
	for (const auto &[name, bytes] : want) {
		auto it = got.find(name);
		if (it == got.end())
			fail(what + ": no file " + printable(name));
		if (it->second != bytes) {
			// Counts the common prefix. "RIFFab" against a wanted "RIFFabcd" stops at 6, the end
			// of the shorter one, and is reported as 6 bytes, want 8, first difference at byte 6.
			std::size_t at = 0;
			while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at])
				at++;
			fail(what + ": " + printable(name) + " is " + std::to_string(it->second.size()) +
			     " bytes, want " + std::to_string(bytes.size()) + "; first difference at byte " +
			     std::to_string(at));
		}
	}
	// Contents were compared above, so only names without a counterpart are left to find.
	for (const auto &[name, bytes] : got)
		if (want.count(name) == 0)
			fail(what + ": stray file " + printable(name));
}
