#include "run_binary.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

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

// TONERIP_TEST_WRAPPER, split at blanks: a program such as valgrind that
// every run goes through.  It cannot pass on a chosen argv[0], so runs
// that set one go without it.
std::vector<std::string> wrapper_words(const RunOptions &options)
{
	std::vector<std::string> words;
	const char *wrapper = std::getenv("TONERIP_TEST_WRAPPER");
	if (wrapper == nullptr || !options.argv0.empty())
		return words;
	std::string word;
	for (const char *p = wrapper;; p++) {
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

} // namespace

RunResult run_program(const std::string &binary, const std::vector<std::string> &args,
		      const RunOptions &options)
{
	int out = anonymous_file();
	int err = anonymous_file();
	std::vector<std::string> words = wrapper_words(options);
	std::string program = words.empty() ? binary : words.front();
	words.push_back(options.argv0.empty() || !words.empty() ? binary : options.argv0);
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_RDONLY);
		dup2(null, 0);
		dup2(out, 1);
		dup2(err, 2);
		if (chdir(options.cwd.c_str()) != 0)
			_exit(126);
		// The shell's default, under which a write past the limit kills
		// a process that does not ignore the signal itself.
		std::signal(SIGXFSZ, SIG_DFL);
		if (options.file_size_limit >= 0) {
			rlimit lim{static_cast<rlim_t>(options.file_size_limit),
				   static_cast<rlim_t>(options.file_size_limit)};
			setrlimit(RLIMIT_FSIZE, &lim);
		}
		execvp(program.c_str(), argv.data());
		_exit(127);
	}
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	RunResult r{slurp(out), slurp(err),
		    WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus)};
	close(out);
	close(err);
	return r;
}

ScratchDir::ScratchDir()
{
	std::string tmpl = (std::filesystem::temp_directory_path() / "tonerip-test-XXXXXX").string();
	if (mkdtemp(tmpl.data()) != nullptr)
		path = tmpl;
}

ScratchDir::~ScratchDir()
{
	std::error_code ec;
	if (!path.empty())
		std::filesystem::remove_all(path, ec);
}

std::vector<std::string> ScratchDir::list() const
{
	std::vector<std::string> names;
	std::error_code ec;
	for (const auto &e : std::filesystem::directory_iterator(path, ec))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}
