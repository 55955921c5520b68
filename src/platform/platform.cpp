// The POSIX side of the platform interface.
#include "platform/platform.hpp"

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

void prepare_process()
{
	// A write past the shell's file-size limit then fails with EFBIG, and
	// the export removes the partial file, instead of the process being
	// killed mid-write with the partial file left behind.
	std::signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(std::FILE *stream)
{
	return isatty(fileno(stream)) != 0;
}

bool path_taken(const char *path)
{
	struct stat st;
	return lstat(path, &st) == 0;
}

std::FILE *create_new_file(const char *path)
{
	return std::fopen(path, "wbx");
}

int remove_entry(const char *path)
{
	if (unlink(path) != 0 && errno != ENOENT)
		return errno;
	return 0;
}
