#include "run_terminal.hpp"

#include "posix_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
	// The child keeps only the far side; it must not hold a master open.
	fcntl(t.master, F_SETFD, FD_CLOEXEC);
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
	pid_t pid = start_child(words.front(), words, RunOptions{.cwd = cwd}, out.slave, err.slave);
	close(out.slave);
	close(err.slave);
	RunResult r{"", "", 0};
	drain(out.master, err.master, r.out, r.err);
	r.status = wait_child(pid);
	close(out.master);
	close(err.master);
	return r;
}
