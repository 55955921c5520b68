#include "cli/command_line.hpp"
#include "cli/diagnostic.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
	prepare_process();
	int status = run_command_line(argc, argv);

	// A listing or progress line that never reached its file is a failure,
	// not a quiet success.
	int err = flush_standard_output();
	if (err != 0 || std::ferror(stdout)) {
		std::fprintf(stderr, "%s: stdout: %s\n",
			     invocation_name(argc > 0 ? argv[0] : nullptr).c_str(),
			     std::strerror(err != 0 ? err : errno));
		return 1;
	}
	return status;
}
