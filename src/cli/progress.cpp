#include "cli/progress.hpp"

#include "platform/platform.hpp"

#include <cstdio>

Progress start_progress(const char *progname, std::size_t total, const char *words)
{
	Progress p;
	p.shown = is_terminal(stderr);
	p.prefix = std::string(progname) + ": ";
	p.words = words;
	p.total = total;
	return p;
}

void show_progress(Progress &p, std::size_t done)
{
	if (!p.shown)
		return;
	std::string line = p.prefix + std::to_string(done) + " of " + std::to_string(p.total) + p.words;
	// A carriage return goes back to the margin; the new line is never
	// shorter than the old, as done only grows.
	std::fprintf(stderr, "\r%s", line.c_str());
	std::fflush(stderr);
	p.drawn = line.size();
}

void clear_progress(Progress &p)
{
	if (!p.shown || p.drawn == 0)
		return;
	std::fprintf(stderr, "\r%s\r", std::string(p.drawn, ' ').c_str());
	std::fflush(stderr);
	p.drawn = 0;
}
