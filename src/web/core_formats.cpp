// Writes core_formats.js, the module through which the page's scripts
// know what the core reads: the list of its formats, as a refusal names
// them, and the most bytes of one file worth reading, which caps a ZIP
// member.  The build makes it from the core's table of formats, so that
// the page keeps no copy of it.
#include "image/container/image_formats.hpp"
#include "web/json_text.hpp"

#include <cstdio>
#include <string>

int main()
{
	std::string module = "// Made by the build from the core's table of formats.\n"
			     "export const FORMATS_READ = " +
			     json_text(formats_read()) +
			     ";\n"
			     "export const LARGEST_FILE_READ = " +
			     std::to_string(largest_file_read()) + ";\n";
	if (std::fputs(module.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
		return 1;
	return 0;
}
