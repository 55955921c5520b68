#include "cli/diagnostic.hpp"

#include "cli/stdio_file.hpp"
#include "image/diagnostic_line.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <string>

namespace {

thread_local std::string *captured = nullptr;

} // namespace

int flush_standard_output()
{
	static int first_failure = 0;
	if (std::fflush(stdout) != 0 && first_failure == 0)
		first_failure = errno_or_eio();
	return first_failure;
}

void print_diagnostic(const char *progname, std::string_view name, std::string_view reason)
{
	// A reason may name a file after a tone's name, which comes from the
	// disk: it is shown as the name is.
	bool terminal = is_terminal(stderr);
	std::string line =
		diagnostic_line(progname, shown_name(name, terminal), shown_name(reason, terminal));
	line += '\n';
	if (captured != nullptr) {
		*captured += line;
		return;
	}
	flush_standard_output();
	std::fputs(line.c_str(), stderr);
}

void capture_diagnostics(std::string *capture)
{
	captured = capture;
}
