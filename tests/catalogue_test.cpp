// The catalogue's words, the disk folders' names and the walk's order,
// as the core makes them for tonerip -c and -a and for the page.
#include "export/catalogue.hpp"
#include "export/disk_folders.hpp"
#include "export/walk_order.hpp"
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DiskFolders, EarlierDisksKeepTheirNames)
{
	struct Case {
		std::vector<std::string> given, named;
	};
	const Case cases[] = {
		{{"a.img", "b.img"}, {"a.img", "b.img"}},
		{{"a.img", "a.img", "a.img"}, {"a.img", "a.img (2)", "a.img (3)"}},
		// Case does not tell two folders apart on every system.
		{{"Disk.IMG", "disk.img"}, {"Disk.IMG", "disk.img (2)"}},
		// A made name may itself be taken.
		{{"a", "a (2)", "a"}, {"a", "a (2)", "a (3)"}},
		// The catalogue's own name.
		{{"Catalogue.tsv", "_", "_"}, {"Catalogue.tsv (2)", "_", "_ (2)"}},
		// Bytes past ASCII are compared as they are.
		{{"\xC3\x84.img", "\xC3\xA4.img"}, {"\xC3\x84.img", "\xC3\xA4.img"}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(disk_folder_names(c.given), c.named) << c.given.front();
}

// Each disk in walk order with the indexes of its places.
using Walked = std::vector<std::pair<std::size_t, std::vector<std::size_t>>>;

Walked walked(const std::vector<std::vector<WalkPlace>> &disks)
{
	Walked got;
	for (const WalkedDisk &d : walk_order(disks))
		got.emplace_back(d.disk, d.paths);
	return got;
}

// Disks met at several paths, in walk order: a folder's files before a
// name that sorts after the folder's ('-' is below '/'), capitals before
// small letters, UTF-8 by its bytes (U+E000 is below U+10000, though not
// as UTF-16 code units), a folder's entries where the folder stands.
TEST(WalkOrder, NameByNameByTheirBytes)
{
	const std::vector<std::vector<std::string>> paths{
		{"lib/b-c.img"},
		{"lib/zz.img", "lib/b/x.img"},
		{"lib/B.img"},
		{"lib/\xF0\x90\x80\x80.img"},                       // U+10000
		{"lib/\xEE\x80\x80.img", "lib/\xEE\x80\x80/a.img"}, // U+E000
		{"lib/b/x/y.img", "lib/b"},
	};
	std::vector<std::vector<WalkPlace>> disks;
	for (const std::vector<std::string> &disk : paths) {
		disks.emplace_back();
		for (const std::string &p : disk)
			disks.back().push_back(WalkPlace{p, {p}});
	}
	const Walked want{
		{2, {0}}, {5, {1, 0}}, {1, {1, 0}}, {0, {0}}, {4, {1, 0}}, {3, {0}},
	};
	EXPECT_EQ(walked(disks), want);
	EXPECT_TRUE(walk_order({}).empty());
}

// A KryoFlux set is named by its file of cylinder 0, head 0, but the walk
// meets it at the first of its files that are there: with that file
// missing, a name that sorts between the two comes first, among the
// disks and among the places of one disk.  A place of no files (a
// folder) stands at its path.
TEST(WalkOrder, ASetStandsAtTheFirstOfItsFiles)
{
	const std::vector<std::vector<WalkPlace>> disks{
		{{"lib/kf/d00.0.raw", {"lib/kf/d01.0.raw", "lib/kf/d00.1.raw"}}},
		{{"lib/kf/d00.0a.img", {"lib/kf/d00.0a.img"}}},
		{{"lib/kf/e00.0.raw", {"lib/kf/e00.1.raw"}}, {"lib/kf/e00.0b.img", {"lib/kf/e00.0b.img"}}},
		{{"lib/kf", {}}},
		{{"lib/kf/f00.0.raw", {"lib/kf/f00.0.raw", "lib/kf/f00.1.raw"}}},
	};
	const Walked want{{3, {0}}, {1, {0}}, {0, {0}}, {2, {1, 0}}, {4, {0}}};
	EXPECT_EQ(walked(disks), want);
}

TEST(CatalogueWords, KeysLoopsAndSeconds)
{
	const std::pair<int, const char *> keys[] = {{0, "C-1 (0)"},    {60, "C4 (60)"}, {69, "A4 (69)"},
						     {127, "G9 (127)"}, {128, "none"},   {255, "none"}};
	for (auto [key, text] : keys)
		EXPECT_EQ(key_text(static_cast<std::uint8_t>(key)), text);
	const std::pair<int, const char *> modes[] = {{LOOP_FORWARD, "forward"},
						      {LOOP_ALTERNATE, "alternate"},
						      {LOOP_ONE_SHOT, "one-shot"},
						      {LOOP_REVERSE, "reverse"},
						      {4, "none"},
						      {255, "none"}};
	for (auto [mode, word] : modes)
		EXPECT_STREQ(loop_mode_word(static_cast<std::uint8_t>(mode)), word);

	// Halves go up, at both rates; an end before the start is no time.
	struct Span {
		std::uint32_t start, end;
		int rate_flag;
		const char *seconds;
	};
	const Span spans[] = {{0, 150, 0, "0.01"},   {0, 149, 0, "0.00"},     {0, 75, 1, "0.01"},
			      {0, 12288, 0, "0.41"}, {100, 12288, 1, "0.81"}, {500, 10, 0, "0.00"}};
	for (const Span &s : spans) {
		DiskImageBytes img = blank_image();
		set_tone(img, 0,
			 ToneFields{.rate_flag = s.rate_flag, .start_point = s.start, .end_point = s.end});
		DiskDirectory dir;
		ASSERT_TRUE(load_directory(img, dir));
		EXPECT_EQ(span_seconds_text(dir.tones[0]), s.seconds) << s.start << "-" << s.end;
	}
}

// A line is always a line and a cell a cell, whatever a path or a name
// holds; on a terminal the names' control bytes are shown as '?' first.
TEST(CatalogueLines, EscapesWhatWouldSplitThem)
{
	DiskImageBytes img = blank_image("S330", "A\tB\\C");
	set_tone(img, 1, ToneFields{.name = "X\nY", .end_point = 4});
	cover_tone(img, ToneFields{.name = "X\nY", .end_point = 4});
	CatalogueDisk disk = catalogue_disk(img, {});
	CataloguePlace place{"dir\\a\tb.img", "a\tb.img", {"one", "two\rthree"}};
	EXPECT_EQ(catalogue_lines(place, disk, false),
		  "dir\\\\a\\tb.img\ta\\tb.img\tS-330\tA\\tB\\\\C       \t12\tX\\nY     "
		  "\torigtone\t30kHz\t0.00\t"
		  "C-1 (0)\tforward\t000000\t000004\t000000\t\t\tone\\ntwo\\rthree\n");
	EXPECT_EQ(catalogue_lines(place, disk, true),
		  "dir\\\\a?b.img\ta?b.img\tS-330\tA?B\\\\C       \t12\tX?Y     \torigtone\t30kHz\t0.00\t"
		  "C-1 (0)\tforward\t000000\t000004\t000000\t\t\tone\\ntwo?three\n");
}

// A disk without tones, or whose directory is cut off, is one line of its
// own columns.
TEST(CatalogueLines, ADiskWithoutTonesIsOneLine)
{
	CataloguePlace place{"e.img", "e.img", {}};
	EXPECT_EQ(catalogue_lines(place, catalogue_disk(blank_image("S-50", "EMPTY"), {}), false),
		  "e.img\te.img\tS-50\tEMPTY       \t\t\t\t\t\t\t\t\t\t\t\t\t\n");
	EXPECT_EQ(
		catalogue_lines(place, catalogue_disk(blank_image("W-30", "", DIRECTORY_END - 1), {}), false),
		"e.img\te.img\tW-30\t\t\t\t\t\t\t\t\t\t\t\t\t\t\n");
}

} // namespace
