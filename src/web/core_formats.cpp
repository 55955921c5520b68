// Writes core_formats.js, the module through which the page's scripts
// know what the core reads: the list of its formats, as a refusal names
// them, the most bytes of one file worth reading, which caps a ZIP
// member, and how much of a file the catalogue reads first.  The build
// makes it from the core, so that the page keeps no copy of it.
#include "image/container/image_formats.hpp"
#include "web/catalogue_head.hpp"
#include "web/json_text.hpp"

#include <cstdio>
#include <string>

int main()
{
	std::string module = "// Made by the build from the core.\n"
			     "export const FORMATS_READ = " +
			     json_text(formats_read()) +
			     ";\n"
			     "export const LARGEST_FILE_READ = " +
			     std::to_string(largest_file_read()) +
			     ";\n"
			     "export const CATALOGUE_HEAD_BYTES = " +
			     std::to_string(CATALOGUE_HEAD_BYTES) + ";\n";
	if (std::fputs(module.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
		return 1;
	return 0;
}
