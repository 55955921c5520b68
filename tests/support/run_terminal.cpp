#include "run_terminal.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Terminal {
	int master = -1;
	int slave = -1;
};

Terminal open_raw_terminal()
{
	Terminal t;
	if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0)
		return t;
	termios mode;
	tcgetattr(t.slave, &mode);
	cfmakeraw(&mode); // no CR before each LF, no echo
	tcsetattr(t.slave, TCSANOW, &mode);
	return t;
}

// Reads both masters until the child has closed its sides.  A master
// reports EIO once no slave is left open.
void drain(int out_master, int err_master, std::string &out, std::string &err)
{
	pollfd fds[2] = {{out_master, POLLIN, 0}, {err_master, POLLIN, 0}};
	std::string *sinks[2] = {&out, &err};
	int open_count = 2;
	char buf[4096];

	while (open_count > 0 && poll(fds, 2, -1) > 0) {
		for (int k = 0; k < 2; k++) {
			if (fds[k].fd < 0 || fds[k].revents == 0)
				continue;
			ssize_t got = read(fds[k].fd, buf, sizeof buf);
			if (got > 0) {
				sinks[k]->append(buf, static_cast<std::size_t>(got));
				continue;
			}
			fds[k].fd = -1;
			open_count--;
		}
	}
}

} // namespace

RunResult run_on_terminal(const std::string &binary, const std::vector<std::string> &args,
			  const std::string &cwd)
{
	Terminal out = open_raw_terminal();
	Terminal err = open_raw_terminal();
	std::vector<std::string> words = program_words(binary);
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_RDONLY);
		dup2(null, 0);
		dup2(out.slave, 1);
		dup2(err.slave, 2);
		close(out.master);
		close(err.master);
		if (chdir(cwd.c_str()) != 0)
			_exit(126);
		execvp(words.front().c_str(), argv.data());
		_exit(127);
	}
	close(out.slave);
	close(err.slave);
	RunResult r{"", "", 0};
	drain(out.master, err.master, r.out, r.err);
	int wstatus = 0;
	waitpid(pid, &wstatus, 0);
	r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
	close(out.master);
	close(err.master);
	return r;
}
