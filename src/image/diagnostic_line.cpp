/*
 * Builds the line in a string of its own, copying all three views.
 */
#include "image/diagnostic_line.hpp"

std::string diagnostic_line(std::string_view progname, std::string_view name, std::string_view reason)
{
	std::string line(progname);
	line += ": ";
	line += name;
	line += ": ";
	line += reason;
	return line;
}
