// The command line, end to end: the real binary run in a fresh directory
// that holds one small S-550 image, disk.img.
#include "image_builder.hpp"
#include "run_binary.hpp"
#include "usage_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// CASES copies this string, LISTING and EXPORTED while it is being built. Objects in one source
// file are built in the order they are defined, so all three must stay above the table.
const std::string USAGE(USAGE_TEXT);

// The names are expected padded with spaces: "TEST DISK" to 12 characters and "PIANO" to 8. Slot
// 0, where SetUp puts the tone, is listed as 11, and its end point of 4 as E:000004.
const std::string LISTING = "S-550 disk 'TEST DISK   '\n"
			    "11: 'PIANO   ' origtone, 30kHz, bank: A, S:000000, E:000004, L:000000 (0,1)\n"
			    "\n";

const std::string EXPORTED = "11 -> PIANO.wav\n";

std::string illegal(char c)
{
	return std::string("tonerip: illegal option -- ") + c + "\n";
}

std::string needs_argument(char c)
{
	return std::string("tonerip: option requires an argument -- ") + c + "\n";
}

struct Case {
	std::vector<std::string> args;
	std::string out;
	std::string err;
	int status;
	// Rows that leave this out get false, and the test then demands that the run left no new file.
	bool exported = false; // PIANO.wav is written
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of Case. A
// failing row is then shown as its command line.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << "tonerip";
	for (const std::string &a : c.args)
		*os << " '" << a << "'";
}

// Rows that name missing.img or other.img rely on SetUp not creating them. With -x other.img -X
// disk.img the export still succeeds in silence, which shows that the last image named is the one
// used.
const Case CASES[] = {
	// Help: -h, or no option at the first argument.
	{{}, USAGE, "", 0},
	{{"-h"}, USAGE, "", 0},
	{{"11", "12"}, USAGE, "", 0},
	{{"disk.img", "-x", "other.img"}, USAGE, "", 0},
	{{"-"}, USAGE, "", 0},
	{{"-r-"}, USAGE, "", 0},
	{{"-h", "-l", "disk.img"}, USAGE, "", 0},
	{{"-rh", "-q"}, USAGE, "", 0},
	{{"-sh"}, USAGE, "", 0},
	// "--" ends the options and is taken up: extraction without an image.
	{{"--help"}, "", "", 1},
	{{"--"}, "", "", 1},
	{{"-r"}, "", "", 1},
	{{"-r", "11"}, "", "", 1},
	{{"-s"}, "", "", 1},
	// Listing acts at once; nothing after it is looked at.
	{{"-l", "disk.img"}, LISTING, "", 0},
	{{"-ldisk.img"}, LISTING, "", 0},
	{{"-l", "disk.img", "-h"}, LISTING, "", 0},
	{{"-l", "disk.img", "11"}, LISTING, "", 0},
	{{"-r", "-l", "disk.img"}, LISTING, "", 0},
	{{"-rs", "-l", "disk.img"}, LISTING, "", 0},
	{{"-l", "-"}, "", "", 2},
	{{"-l", "missing.img"}, "", "", 2},
	// Diagnostics.
	{{"-l"}, "", needs_argument('l'), 1},
	{{"-x"}, "", needs_argument('x'), 1},
	{{"-r", "-X"}, "", needs_argument('X'), 1},
	{{"-rs", "-a"}, "", needs_argument('a'), 1},
	{{"-H"}, "", illegal('H'), 1},
	{{"-S"}, "", illegal('S'), 1},
	{{"-:"}, "", illegal(':'), 1},
	{{"-rq", "-l", "disk.img"}, "", illegal('q'), 1},
	{{"-x", "disk.img", "-q", "11"}, "", illegal('q'), 1},
	// Extraction.
	{{"-x", "disk.img"}, "", "", 0},
	{{"-x", "disk.img", "11"}, EXPORTED, "", 0, true},
	{{"-x", "disk.img", "11", "-q"}, EXPORTED, "", 0, true}, // an operand, not an option
	{{"-x", "disk.img", "--", "11"}, EXPORTED, "", 0, true},
	{{"-rxdisk.img", "11"}, EXPORTED, "", 0, true},
	{{"-sx", "disk.img", "11"}, EXPORTED, "", 0, true},
	{{"-s", "-X", "disk.img", "11"}, EXPORTED, "", 0, true},
	{{"-x", "other.img", "-X", "disk.img", "11"}, EXPORTED, "", 0, true},
	{{"-xr", "disk.img", "11"}, "", "", 1}, // names the image "r"
	{{"-x", "-r", "11"}, "", "", 1},        // names the image "-r"
	{{"-x", "missing.img", "11"}, "", "", 1},
	{{"-x", "unknown.img", "11"}, "", "", 1},
	{{"-x", "short.img", "11"}, "", "", 1},
};

class CommandLine : public testing::TestWithParam<Case> {
protected:
	void SetUp() override
	{
		DiskImageBytes img = blank_image("S550", "TEST DISK");
		ToneFields piano{.name = "PIANO", .segment_count = 1, .end_point = 4};
		set_tone(img, 0, piano);
		cover_tone(img, piano);
		write_file(dir.file("disk.img"), img);
		write_file(dir.file("unknown.img"), blank_image("S500"));
		// One byte short of the directory's end, the smallest cut that leaves it incomplete.
		write_file(dir.file("short.img"), blank_image("S550", "", DIRECTORY_END - 1));
	}
	// GoogleTest builds a new fixture for each row, so a PIANO.wav written by one row cannot
	// change the names or the file list of the next.
	ScratchDir dir;
};

TEST_P(CommandLine, OutputAndStatus)
{
	const Case &c = GetParam();
	RunResult r = run_program(TONERIP_BINARY, c.args, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, c.out);
	EXPECT_EQ(r.err, c.err);
	EXPECT_EQ(r.status, c.status);
	std::vector<std::string> files{"disk.img", "short.img", "unknown.img"};
	// The comparison below depends on order, and capital 'P' sorts before the small letters of the
	// image names, so the export goes to the front.
	if (c.exported)
		files.insert(files.begin(), "PIANO.wav");
	EXPECT_EQ(dir.list(), files);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(CASES));

TEST(InvocationName, IsTheLastPathComponent)
{
	ScratchDir dir;
	struct Case {
		std::string argv0, prefix;
	} cases[] = {
		{"/usr/local/bin/tonerip", "tonerip"},
		{"rip", "rip"},
		{"./a/b/rip2", "rip2"},
	};
	for (const auto &c : cases) {
		// The binary run is the same each time and only argv[0] differs. The unknown option -Z is
		// there to draw a diagnostic that carries the name.
		RunResult r =
			run_program(TONERIP_BINARY, {"-Z"}, RunOptions{.cwd = dir.path, .argv0 = c.argv0});
		EXPECT_EQ(r.err, c.prefix + ": illegal option -- Z\n");
		EXPECT_EQ(r.status, 1);
	}
}

TEST(StandardOutput, AWriteFailureIsNoSuccess)
{
	SKIP_WITHOUT(FULL_DEVICE);
	ScratchDir dir;
	// Every write to /dev/full fails for lack of space, so the help that gives status 0 in CASES
	// must give 1 here. The shell makes the redirection, which leaves standard error to be
	// captured.
	RunResult r =
		run_shell(program_command(TONERIP_BINARY) + " -h >/dev/full", RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.err, "tonerip: stdout: No space left on device\n");
	EXPECT_EQ(r.status, 1);
}

} // namespace
