// The process runner on POSIX systems: fork and exec, the output captured
// in anonymous files.
#include "run_binary.hpp"
#include "posix_child.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(int fd)
{
	std::string s;
	char buf[4096];
	lseek(fd, 0, SEEK_SET);
	ssize_t got;
	while ((got = read(fd, buf, sizeof buf)) > 0)
		s.append(buf, static_cast<std::size_t>(got));
	return s;
}

int anonymous_file()
{
	char name[] = "/tmp/tonerip-out-XXXXXX";
	int fd = mkstemp(name);
	unlink(name);
	return fd;
}

std::vector<std::string> split_at_blanks(const char *text)
{
	std::vector<std::string> words;
	std::string word;
	for (const char *p = text;; p++) {
		if (*p != ' ' && *p != '\0') {
			word.push_back(*p);
			continue;
		}
		if (!word.empty())
			words.push_back(word);
		word.clear();
		if (*p == '\0')
			return words;
	}
}

// TONERIP_TEST_WRAPPER, split at blanks: a program such as valgrind that
// every run goes through.  It cannot pass on a chosen argv[0], so runs
// that set one go without it.
std::vector<std::string> wrapper_words(const RunOptions &options)
{
	const char *wrapper = std::getenv("TONERIP_TEST_WRAPPER");
	if (wrapper == nullptr || !options.argv0.empty())
		return {};
	return split_at_blanks(wrapper);
}

// The emulator that a cross build's programs run under (qemu-user, whose
// -0 gives the program its argv[0]), or none: empty.  The build gives it.
constexpr const char *EMULATOR = TONERIP_TEST_EMULATOR;
constexpr const char *EMULATOR_ARGV0 = "-0";

// Starts the program with the words as its argv, the output captured
// (standard output on the given descriptor instead, when there is one).
StartedRun spawn(const std::string &program, std::vector<std::string> words, const RunOptions &options,
		 bool wrapped = false, int given_out = -1)
{
	StartedRun run{-1, given_out >= 0 ? -1 : anonymous_file(), anonymous_file()};
	run.pid = start_child(program, std::move(words), options, given_out >= 0 ? given_out : run.out,
			      run.err, wrapped);
	return run;
}

} // namespace

pid_t start_child(const std::string &program, std::vector<std::string> words, const RunOptions &options,
		  int out, int err, bool wrapped)
{
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	// The signals to be ignored are held back from before the fork until
	// the child ignores them: one sent early, while the child still has
	// the default action, would end it before the program runs.
	sigset_t held;
	sigset_t before;
	sigemptyset(&held);
	for (int sig : options.ignored_signals)
		sigaddset(&held, sig);
	pthread_sigmask(SIG_BLOCK, &held, &before);
	pid_t pid = fork();
	if (pid != 0) {
		pthread_sigmask(SIG_SETMASK, &before, nullptr);
		return pid;
	}
	int null = open("/dev/null", O_RDONLY);
	dup2(null, 0);
	dup2(out, 1);
	dup2(err, 2);
	if (chdir(options.cwd.c_str()) != 0)
		_exit(126);
	// The shell's default, under which a write past the limit kills a
	// process that does not ignore the signal itself.  A wrapper writes
	// its own log under the limit too and would die of it, so under one
	// the signal is ignored from the start.
	std::signal(SIGXFSZ, wrapped ? SIG_IGN : SIG_DFL);
	for (int sig : options.ignored_signals)
		std::signal(sig, SIG_IGN);
	sigprocmask(SIG_SETMASK, &before, nullptr);
	rlimit no_core{0, 0};
	setrlimit(RLIMIT_CORE, &no_core);
	if (options.file_size_limit >= 0) {
		rlimit lim{static_cast<rlim_t>(options.file_size_limit),
			   static_cast<rlim_t>(options.file_size_limit)};
		setrlimit(RLIMIT_FSIZE, &lim);
	}
	execvp(program.c_str(), argv.data());
	_exit(127);
}

int wait_child(pid_t pid)
{
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

StartedRun start_program(const std::string &binary, const std::vector<std::string> &args,
			 const RunOptions &options, int out)
{
	std::vector<std::string> words = wrapper_words(options);
	bool wrapped = !words.empty();
	std::vector<std::string> emulator = split_at_blanks(EMULATOR);
	words.insert(words.end(), emulator.begin(), emulator.end());
	if (!emulator.empty() && !options.argv0.empty()) {
		words.push_back(EMULATOR_ARGV0);
		words.push_back(options.argv0);
	}
	std::string program = words.empty() ? binary : words.front();
	words.push_back(options.argv0.empty() || !words.empty() ? binary : options.argv0);
	words.insert(words.end(), args.begin(), args.end());
	return spawn(program, words, options, wrapped, out);
}

RunResult finish_program(const StartedRun &run)
{
	int status = wait_child(run.pid);
	RunResult r{run.out >= 0 ? slurp(run.out) : std::string(), slurp(run.err), status};
	if (run.out >= 0)
		close(run.out);
	close(run.err);
	return r;
}

RunResult run_program(const std::string &binary, const std::vector<std::string> &args,
		      const RunOptions &options)
{
	return finish_program(start_program(binary, args, options));
}

RunResult run_shell(const std::string &script, const RunOptions &options)
{
	std::vector<std::string> words = wrapper_words(options);
	words.insert(words.end(), {"/bin/sh", "-c", script});
	return finish_program(spawn(words.front(), words, options));
}

std::string program_command(const std::string &binary)
{
	std::string emulator = EMULATOR;
	return emulator.empty() ? binary : emulator + " " + binary;
}

std::vector<std::string> program_words(const std::string &binary)
{
	std::vector<std::string> words = split_at_blanks(EMULATOR);
	words.push_back(binary);
	return words;
}

const char *missing(Facility facility)
{
	// qemu-user takes the fault of a mapped file cut short for its own and
	// dies of it, before the program's handler can see it.
	if (facility == Facility::MAPPED_FAULTS && *EMULATOR != '\0')
		return "under qemu-user a fault in a mapped file does not reach the program's handler";
	return nullptr;
}

// POSIX lets an open file be renamed over and removed.
HeldOpen::HeldOpen(const std::string &) {}
HeldOpen::~HeldOpen() = default;

std::string short_name(const std::string &)
{
	return std::string();
}

const char *unpassable(const std::vector<std::string> &)
{
	return nullptr;
}
