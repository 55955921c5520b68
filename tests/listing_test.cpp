// The -l listing, end to end.
#include "image/disk_image.hpp"
#include "image/shown_name.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// What a terminal is shown of a name: each character that is not
// printable, and each byte outside well-formed UTF-8, becomes one '?'.
TEST(ShownName, OnATerminal)
{
	struct Case {
		std::string name, shown;
	} cases[] = {
		{"A\x1B[2J\x7F", "A?[2J?"},
		{"\xC2\x9B"
		 "31m",
		 "?31m"},                                   // U+009B, the 8-bit CSI
		{"\xC2\x80\xC2\x9F\xC2\xA0", "??\xC2\xA0"}, // the C1 range, then a no-break space
		{"\x9B"
		 "31m",
		 "?31m"}, // a lone byte: CSI on a Latin-1 terminal
		{"\xC3\x84\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\xC3\x84\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
		{"\xC0\x80|\xED\xA0\x80|\xF4\x90\x80\x80", "??|???|????"}, // overlong, surrogate, too large
		{"\xE2\x82|\xF5\xFF\xC3", "??|???"},                       // cut short, no lead byte
		// Overlong forms: E0 needs A0 to BF next, F0 needs 90 to BF, and
		// C0 and C1 lead nothing; the smallest forms beyond them stand.
		{"\xE0\x80\x80|\xE0\x9F\xBF|\xE0\xA0\x80", "???|???|\xE0\xA0\x80"},
		{"\xC0\xAF|\xC1\xBF|\xC2\xA0", "??|??|\xC2\xA0"},
		{"\xF0\x80\x80\x80|\xF0\x8F\xBF\xBF|\xF0\x90\x80\x80", "????|????|\xF0\x90\x80\x80"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(shown_name(c.name, true), c.shown) << testing::PrintToString(c.name);
		EXPECT_EQ(shown_name(c.name, false), c.name);
	}
}

// tonerip -l of the image, run in a folder of its own.
RunResult list_image(const DiskImageBytes &img)
{
	ScratchDir dir;
	write_file(dir.file("disk.img"), img);
	return run_program(TONERIP_BINARY, {"-l", "disk.img"}, RunOptions{.cwd = dir.path});
}

TEST(Listing, WorkedExample)
{
	DiskImageBytes img = blank_image("S550", "DEMO DISK 01");
	ToneFields piano{.name = "PIANO A", .segment_count = 1, .end_point = 12287, .loop_point = 6144};
	set_tone(img, 0, piano);
	piano.subtone = 1;
	set_tone(img, 1, piano);
	set_tone(img, 10,
		 ToneFields{.name = "STRINGS",
			    .rate_flag = 1,
			    .wave_bank = 1,
			    .segment_top = 2,
			    .segment_count = 3,
			    .start_point = 100,
			    .end_point = 35000,
			    .loop_point = 20000});
	RunResult r = list_image(img);
	EXPECT_EQ(r.out, "S-550 disk 'DEMO DISK 01'\n"
			 "11: 'PIANO A ' origtone, 30kHz, bank: A, S:000000, E:012287, L:006144 (0,1)\n"
			 "12: 'PIANO A ' subtone,  30kHz, bank: A, S:000000, E:012287, L:006144 (0,1)\n"
			 "23: 'STRINGS ' origtone, 15kHz, bank: B, S:000100, E:035000, L:020000 (2,3)\n"
			 "\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

TEST(Listing, KindLineAlone)
{
	struct Case {
		DiskImageBytes img;
		std::string out;
	} cases[] = {
		{{}, "Unknown disk\n"},
		{blank_image("S-55"), "Unknown disk\n"},
		{blank_image("S330", "", DIRECTORY_END - 1), "S-330 disk\n"}, // directory one byte short
		{blank_image("S-50", "", DISK_NAME_OFFSET), "S-50 disk\n"},
		{blank_image("W-30", "", DIRECTORY_END - 1), "W-30 disk\n"},
		{blank_image("W-31"), "Unknown disk\n"},
		{blank_image("S550", "NAME", DIRECTORY_END), "S-550 disk 'NAME        '\n\n"},
	};
	for (const Case &c : cases) {
		RunResult r = list_image(c.img);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.status, 0);
	}
}

TEST(Listing, FieldsAsStored)
{
	DiskImageBytes img = blank_image("S-50", "AB\0CDEFGHIJK"s);
	// A used slot is listed whatever it holds; an empty one never is.
	set_tone(img, 3, ToneFields{.name = "GHOST", .segment_count = 0, .end_point = 5});
	set_tone(img, 8,
		 ToneFields{.name = "X\0YZ"s,
			    .subtone = 9,
			    .rate_flag = 200,
			    .wave_bank = 2,
			    .segment_top = 255,
			    .segment_count = 255,
			    .start_point = 1000000,
			    .end_point = 16777215});
	set_tone(img, 31, ToneFields{.name = "FULLNAME", .segment_count = 1});
	RunResult r = list_image(img);
	EXPECT_EQ(r.out, "S-50 disk 'AB'\n"
			 "21: 'X' subtone,  15kHz, bank: B, S:1000000, E:16777215, L:000000 (255,255)\n"
			 "48: 'FULLNAME' origtone, 30kHz, bank: A, S:000000, E:000000, L:000000 (0,1)\n"
			 "\n");
}

} // namespace
