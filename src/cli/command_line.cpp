// The option scanner and the dispatch to help, listing or extraction.
//
// The scanner is our own rather than the C library's getopt: arguments
// are never reordered (an operand such as -16 after the first operand
// stays an operand), every argument that begins with "--" ends the
// options, and the two diagnostics keep their traditional words.
#include "cli/command_line.hpp"

#include "cli/extraction.hpp"
#include "cli/library.hpp"
#include "cli/listing.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The state of a scan over the argument vector.
struct OptionScanner {
	int index = 1;                  // next argument to examine; first operand at the end
	const char *cluster = nullptr;  // option letters of the current argument not yet taken
	int option = 0;                 // the option character last met
	const char *argument = nullptr; // its argument, for l, x and X
};

constexpr int SCAN_END = -1;
constexpr int SCAN_ERROR = '?';

constexpr const char *DEFAULT_NAME = "tonerip";
// A letter followed by a colon takes an option argument.
constexpr const char *OPTION_LETTERS = "hl:x:X:rsca:";

// The option letter's entry in OPTION_LETTERS, or nullptr.
const char *find_option(int c)
{
	if (c == ':' || c == '\0')
		return nullptr;
	return std::strchr(OPTION_LETTERS, c);
}

bool cluster_used_up(const OptionScanner &scan)
{
	return *scan.cluster == '\0';
}

// Steps into the argument at the index; false when it holds no options.
bool enter_argument(OptionScanner &scan, int argc, char *const argv[])
{
	if (scan.index >= argc)
		return false;
	const char *arg = argv[scan.index];
	if (arg[0] != '-')
		return false;
	if (arg[1] == '\0') { // a lone "-" ends scanning at the next step
		scan.cluster = arg;
		return true;
	}
	if (arg[1] == '-') { // "--" and anything behind it: taken up, then the end
		scan.index++;
		return false;
	}
	scan.cluster = arg + 1;
	return true;
}

// One scanner step: an option letter, SCAN_ERROR (after a diagnostic on
// standard error) or SCAN_END.
int scan_option(OptionScanner &scan, int argc, char *const argv[], const char *progname)
{
	if (scan.cluster == nullptr || cluster_used_up(scan)) {
		scan.cluster = nullptr;
		if (!enter_argument(scan, argc, argv))
			return SCAN_END;
	}

	int c = static_cast<unsigned char>(*scan.cluster++);
	scan.option = c;
	scan.argument = nullptr;
	const char *entry = find_option(c);

	if (entry == nullptr) {
		if (c == '-') { // its argument becomes the first operand
			scan.cluster = nullptr;
			return SCAN_END;
		}
		if (cluster_used_up(scan))
			scan.index++;
		std::fprintf(stderr, "%s: illegal option -- %c\n", progname, c);
		return SCAN_ERROR;
	}
	if (entry[1] != ':') {
		if (cluster_used_up(scan))
			scan.index++;
		return c;
	}

	// The option argument is the rest of the cluster or else, whatever
	// it holds, the next argument.
	const char *rest = scan.cluster;
	scan.cluster = nullptr;
	scan.index++;
	if (*rest != '\0') {
		scan.argument = rest;
		return c;
	}
	if (scan.index >= argc) {
		std::fprintf(stderr, "%s: option requires an argument -- %c\n", progname, c);
		return SCAN_ERROR;
	}
	scan.argument = argv[scan.index++];
	return c;
}

// Writes the usage text to standard output.
void print_usage()
{
	std::fputs("Usage: tonerip -h|-l <file>|[-r] -{x|X} <file> [s1 .. sn]\n", stdout);
	std::fputs("  -h: show help\n"
		   "  -r: raw mode, ignore tone start and end points\n"
		   "  -l <file>:  show info for image <file>\n"
		   "  -x <file> : extract samples s1 .. sn\n"
		   "  -X <file> : as -x but overwrite files\n",
		   stdout);
	std::fputs("Sample numbers are in Roland notation, e.g. 11 for first sample.\n"
		   "A range of sample numbers can be given as <first>-<last>, e.g. 14-16. Only\n"
		   "original tones can be extracted.\n",
		   stdout);
}

} // namespace

std::string invocation_name(const char *argv0)
{
	if (argv0 == nullptr || *argv0 == '\0')
		return DEFAULT_NAME;
	return std::string(invocation_base_name(argv0));
}

int run_command_line(int argc, char *const argv[])
{
	std::string name = invocation_name(argc > 0 ? argv[0] : nullptr);
	const char *progname = name.c_str();
	ExtractionSettings settings{.progname = progname};
	bool library = false; // -c or -a
	const char *export_folder = nullptr;
	OptionScanner scan;

	for (;;) {
		switch (scan_option(scan, argc, argv, progname)) {
		case 'h':
			print_usage();
			return 0;
		case 'l':
			return show_disk_info(scan.argument, progname);
		case 'r':
			settings.raw_mode = true;
			break;
		case 's':
			settings.smpl_chunk = true;
			break;
		case 'x':
			settings.image_path = scan.argument;
			break;
		case 'X':
			settings.image_path = scan.argument;
			settings.overwrite = true;
			break;
		case 'c':
			library = true;
			break;
		case 'a':
			library = true;
			export_folder = scan.argument;
			break;
		case SCAN_END:
			// A command line whose first argument is no option asks
			// for help; its operands are not looked at.
			if (scan.index == 1) {
				print_usage();
				return 0;
			}
			if (library)
				return run_library(LibrarySettings{.progname = progname,
								   .export_folder = export_folder,
								   .raw_mode = settings.raw_mode,
								   .smpl_chunk = settings.smpl_chunk},
						   std::vector<std::string>(argv + scan.index, argv + argc));
			return run_extraction(settings, argc, argv, scan.index);
		default:
			return 1;
		}
	}
}
