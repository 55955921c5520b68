// Tone export, end to end: the real binary in a fresh directory, and the
// exact bytes of every file it leaves there.
#include "export/export_names.hpp"
#include "export/export_plan.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "platform/platform.hpp"
#include "run_binary.hpp"
#include "wav_oracle.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::string_literals;
using Codes = std::vector<std::uint16_t>;

// The name the export plan gives each slot's file in an empty folder, or
// empty for a slot it passes over.
std::array<std::string, TONE_SLOTS> planned_names(const DiskImageBytes &img, const DiskDirectory &dir,
						  bool windows_names, bool case_blind)
{
	std::array<std::string, TONE_SLOTS> names;
	ExportDisk disk{img, {}, dir};
	for (const TonePlan &plan :
	     plan_export(disk, ExportSwitches{.windows_names = windows_names, .case_blind = case_blind}))
		names[plan.slot] = plan.file_name;
	return names;
}

// The codes that pin the conversion: silence, the midpoint, a mixed
// value and full scale.
const Codes PROBE = {0x000, 0x800, 0xABC, 0xFFF, 0x123, 0x564, 0x001, 0xFFE};

class Export : public testing::Test {
protected:
	RunResult tonerip(const std::vector<std::string> &args, long fsize_limit = -1)
	{
		write_file(dir.file("disk.img"), img);
		return run_program(TONERIP_BINARY, args,
				   RunOptions{.cwd = dir.path, .file_size_limit = fsize_limit});
	}

	// Puts a tone in a slot, with its segments present in the image.
	void add(int slot, const ToneFields &tone, const Codes &codes = {})
	{
		set_tone(img, slot, tone);
		cover_tone(img, tone);
		put_tone_samples(img, tone, codes);
	}

	void expect_wav(const std::string &name, std::uint32_t rate, const Codes &codes)
	{
		EXPECT_EQ(read_file(dir.file(name)), expected_wav(rate, codes)) << name;
		oracle_check_wav(dir.file(name), rate, codes);
	}

	std::vector<std::string> files_but_image()
	{
		std::vector<std::string> names = dir.list();
		std::erase(names, "disk.img");
		return names;
	}

	ScratchDir dir;
	DiskImageBytes img = blank_image("S550", "EXPORT TEST");
};

Codes slice(const Codes &c, std::size_t from, std::size_t to)
{
	return Codes(c.begin() + static_cast<long>(from), c.begin() + static_cast<long>(to));
}

// The first n codes of a run that starts with PROBE and is zero after it.
Codes probe_then_zero(std::size_t n)
{
	Codes c(n, 0);
	std::copy(PROBE.begin(), PROBE.end(), c.begin());
	return c;
}

TEST_F(Export, SpanBetweenStartAndEndPoint)
{
	add(0, ToneFields{.name = "PIANO", .end_point = 8}, PROBE);
	add(1, ToneFields{.name = "ODD", .rate_flag = 7, .start_point = 1, .end_point = 6}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11", "12"});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n12 -> ODD.wav\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	expect_wav("PIANO.wav", 30000, PROBE);
	expect_wav("ODD.wav", 15000, slice(PROBE, 1, 6));
	// The byte pairs of the conversion, spelled out once.
	std::vector<std::uint8_t> data = read_file(dir.file("PIANO.wav"));
	ASSERT_EQ(data.size(), 44u + 16u);
	EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 44, data.begin() + 52),
		  (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80, 0xC0, 0xAB, 0xF0, 0xFF}));
}

TEST_F(Export, RawModeWritesWholeSegments)
{
	add(0,
	    ToneFields{.name = "PIANO",
		       .wave_bank = 1,
		       .segment_top = 3,
		       .segment_count = 2,
		       .start_point = 5,
		       .end_point = 6},
	    PROBE);
	for (const auto &args : {std::vector<std::string>{"-r", "-x", "disk.img", "11"},
				 std::vector<std::string>{"-rxdisk.img", "11"},
				 std::vector<std::string>{"-rX", "disk.img", "11"}}) {
		RunResult r = tonerip(args);
		EXPECT_EQ(r.out, "11 -> PIANO.wav\n");
		EXPECT_EQ(r.status, 0);
		expect_wav("PIANO.wav", 30000, probe_then_zero(2 * SEGMENT_SAMPLES));
		std::filesystem::remove(dir.file("PIANO.wav"));
	}
}

TEST_F(Export, OptionArgumentIsNotTheRawOption)
{
	add(0, ToneFields{.name = "PIANO", .end_point = 2}, PROBE);
	write_file(dir.file("-r"), img);
	RunResult r = run_program(TONERIP_BINARY, {"-x", "-r", "11"}, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n");
	expect_wav("PIANO.wav", 30000, slice(PROBE, 0, 2));
}

TEST_F(Export, SpanIsHeldToTheWaveBuffer)
{
	const int n = SEGMENT_SAMPLES;
	Codes tail(n, 0);
	tail[n - 2] = 0x7AB;
	tail[n - 1] = 0x0CD;
	struct Case {
		std::uint32_t start, end;
		Codes want;
	} cases[] = {
		{0, 0, {}}, // equal points: header only
		{6, 2, {}}, // end before start: header only
		{static_cast<std::uint32_t>(n - 2), 0xFFFFFF, {0x7AB, 0x0CD}}, // end past the buffer
		{20000, 30000, {}},                                            // both past the buffer
		{0xFFFFFF, 0xFFFFFF, {}},
	};
	for (const Case &c : cases) {
		img = blank_image("S550", "");
		add(0, ToneFields{.name = "T", .start_point = c.start, .end_point = c.end}, tail);
		RunResult r = tonerip({"-X", "disk.img", "11"});
		EXPECT_EQ(r.out, "11 -> T.wav\n");
		EXPECT_EQ(r.status, 0);
		expect_wav("T.wav", 30000, c.want);
	}
}

TEST_F(Export, FileNamesFromToneNames)
{
	struct Case {
		std::string name; // the 8-byte field
		std::string file;
	} cases[] = {
		{"PIANO   ", "PIANO.wav"},  {"PIANO 1 ", "PIANO_1.wav"}, {" AB     ", "_AB.wav"},
		{"        ", "_.wav"},      {"AB \0ZZZZ"s, "AB_.wav"},   {"A/B     ", "A_B.wav"},
		{"..\\..   ", ".._...wav"}, {"\0       "s, ".wav"},
	};
	std::string out;
	std::vector<std::string> files;
	for (int s = 0; s < 8; s++) {
		add(s, ToneFields{.name = cases[s].name, .end_point = 1}, PROBE);
		out += tone_number_text(s) + " -> " + cases[s].file + "\n";
		files.push_back(cases[s].file);
	}
	RunResult r = tonerip({"-x", "disk.img", "11-18"});
	EXPECT_EQ(r.out, out);
	EXPECT_EQ(r.status, 0);
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files_but_image(), files);
}

TEST_F(Export, TakenNamesGoToTheSecondFormThenNowhere)
{
	add(0, ToneFields{.name = "PIANO", .end_point = 2}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11", "11", "11"});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n11 -> 11PIANO.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(files_but_image(), (std::vector<std::string>{"11PIANO.wav", "PIANO.wav"}));

	// Under -X every export writes the first name anew.
	write_file(dir.file("PIANO.wav"), std::vector<std::uint8_t>{'o', 'l', 'd'});
	r = tonerip({"-X", "disk.img", "11", "11", "11"});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n11 -> PIANO.wav\n11 -> PIANO.wav\n");
	EXPECT_EQ(r.status, 0);
	expect_wav("PIANO.wav", 30000, slice(PROBE, 0, 2));

	// A later -x names another image but leaves replacing on.
	write_file(dir.file("PIANO.wav"), std::vector<std::uint8_t>{'o', 'l', 'd'});
	r = tonerip({"-X", "missing.img", "-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n");
	EXPECT_EQ(r.status, 0);
	expect_wav("PIANO.wav", 30000, slice(PROBE, 0, 2));
}

TEST_F(Export, TwoTonesOfOneName)
{
	add(0, ToneFields{.name = "BASS", .end_point = 1}, PROBE);
	add(9, ToneFields{.name = "BASS", .end_point = 2}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11", "22"});
	EXPECT_EQ(r.out, "11 -> BASS.wav\n22 -> 22BASS.wav\n");
	expect_wav("BASS.wav", 30000, slice(PROBE, 0, 1));
	expect_wav("22BASS.wav", 30000, slice(PROBE, 0, 2));
}

// The names the web page gives a whole export are those -x writes into
// an empty folder: three tones of one name, a name that an earlier
// tone's second name took, and a tone whose segments are missing, which
// takes its name but leaves it free for the next tone of that name.
TEST_F(Export, NamesOfAWholeExportAreThoseOfTheCommandLine)
{
	add(0, ToneFields{.name = "A", .end_point = 1}, PROBE);
	add(1, ToneFields{.name = "A", .end_point = 1}, PROBE);
	add(2, ToneFields{.name = "A", .end_point = 1}, PROBE);
	add(3, ToneFields{.name = "12A", .end_point = 1}, PROBE);
	set_tone(img, 4, ToneFields{.name = "FAR", .wave_bank = 1, .segment_top = 200, .end_point = 1});
	add(5, ToneFields{.name = "FAR", .end_point = 1}, PROBE);
	add(6, ToneFields{.name = "A", .subtone = 1, .end_point = 1}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11-48"});
	EXPECT_EQ(
		r.out,
		"11 -> A.wav\n12 -> 12A.wav\n13 -> 13A.wav\n14 -> 1412A.wav\n15 -> FAR.wav\n16 -> FAR.wav\n");

	DiskDirectory dir_read;
	ASSERT_TRUE(load_directory(img, dir_read));
	std::array<std::string, TONE_SLOTS> names =
		planned_names(img, dir_read, windows_file_names(), windows_file_names());
	std::string lines;
	for (int slot = 0; slot < TONE_SLOTS; slot++)
		if (!names[slot].empty())
			lines += tone_number_text(slot) + " -> " + names[slot] + "\n";
	EXPECT_EQ(lines, r.out);
	EXPECT_EQ(files_but_image(),
		  (std::vector<std::string>{"12A.wav", "13A.wav", "1412A.wav", "A.wav", "FAR.wav"}));
}

// By the Windows rule names that differ only in the case of ASCII letters
// are one file's; by the POSIX rule they are two.  Every letter, A and Z
// included, pairs with its small one; the bytes around the letters ('@',
// '[', '`' and '{') stay themselves.
TEST(ExportNames, WindowsFoldsTheCaseOfLetters)
{
	const std::pair<const char *, const char *> pairs[] = {
		{"piano", "PIANO"},
		{"abcdefgh", "ABCDEFGH"},
		{"ijklmnop", "IJKLMNOP"},
		{"qrstuvwx", "QRSTUVWX"},
		{"yz", "YZ"},
		{"a", "A"},
		{"z", "Z"},
	};
	DiskImageBytes img = blank_image();
	int slot = 0;
	for (const auto &[small, capital] : pairs)
		for (const char *name : {small, capital}) {
			ToneFields t{.name = name, .end_point = 1};
			set_tone(img, slot++, t);
			cover_tone(img, t);
		}
	for (const char *name : {"@[", "`{"}) {
		ToneFields t{.name = name, .end_point = 1};
		set_tone(img, slot++, t);
		cover_tone(img, t);
	}
	DiskDirectory dir;
	ASSERT_TRUE(load_directory(img, dir));
	std::array<std::string, TONE_SLOTS> posix = planned_names(img, dir, false, false);
	std::array<std::string, TONE_SLOTS> windows = planned_names(img, dir, true, true);
	for (std::size_t i = 0; i < std::size(pairs); i++) {
		int capital = 2 * static_cast<int>(i) + 1;
		EXPECT_EQ(posix[capital], std::string(pairs[i].second) + ".wav");
		EXPECT_EQ(windows[capital], tone_number_text(capital) + pairs[i].second + ".wav");
	}
	EXPECT_EQ(windows[slot - 1], "`{.wav");
}

// A folder that ignores case without the rules of Windows besides (that of
// macOS): one file for names of either case, names Windows refuses kept.
TEST(ExportNames, CaseBlindFoldsCaseAlone)
{
	DiskImageBytes img = blank_image();
	const char *names[] = {"piano", "PIANO", "CON"};
	for (int slot = 0; slot < 3; slot++) {
		ToneFields t{.name = names[slot], .end_point = 1};
		set_tone(img, slot, t);
		cover_tone(img, t);
	}
	DiskDirectory dir;
	ASSERT_TRUE(load_directory(img, dir));
	std::array<std::string, TONE_SLOTS> blind = planned_names(img, dir, false, true);
	EXPECT_EQ(blind[1], "12PIANO.wav");
	EXPECT_EQ(blind[2], "CON.wav");
	EXPECT_EQ(planned_names(img, dir, true, true)[2], "_CON.wav");
}

// The folder of a disk in an export of many: one inside the export's
// own, whatever the path it was given under holds.
TEST(ExportNames, FolderNamesStayInside)
{
	const std::tuple<const char *, const char *, const char *> cases[] = {
		// path, POSIX folder, Windows folder
		{"lib/DISK_001.IMG", "DISK_001.IMG", "DISK_001.IMG"},
		{"x.zip/../SINE_A4.img", "SINE_A4.img", "SINE_A4.img"},
		{"x.zip/a/..", "_", "_"},
		{"x.zip/.", "_", "_"},
		{"x.zip/a/", "_", "_"},
		{"", "_", "_"},
		{"x.zip/..\\..\\win.img", "win.img", "win.img"},
		{"C:\\disks\\d.img", "d.img", "d.img"},
		{"x.zip/C:d.img", "d.img", "d.img"},
		{"x.zip/C:", "_", "_"},
		{"/abs/d.img", "d.img", "d.img"},
		{"x.zip/ab:c|d.img", "ab:c|d.img", "ab_c_d.img"},
		{"x.zip/NUL", "NUL", "_NUL"},
		{"x.zip/...", "...", "..."},
	};
	for (const auto &[path, posix, windows] : cases) {
		EXPECT_EQ(export_folder_name(path, false), posix) << path;
		EXPECT_EQ(export_folder_name(path, true), windows) << path;
	}
}

// Under -X one run never replaces the image it reads, nor a file that it
// wrote for another tone: such a name counts as taken, as it would
// without -X, and the tone goes to its second name.  Files from before
// the run are replaced, second names as well as first, and a tone
// exported twice writes its file anew.  Under -x the image is a file of
// the name like any other.
TEST_F(Export, ReplacingNeverOverwritesTheImageOrTheRunsOwnFiles)
{
	enum Folding { ANY, FOLDS, KEEPS }; // for which folders a case holds
	constexpr int OLD = -1;
	constexpr int IMAGE = -2;
	struct Case {
		const char *what;
		Folding folding;
		std::vector<std::string> options;
		std::string image;               // the name of the image file
		std::string image_link;          // a hard link to it, or empty
		std::vector<std::string> before; // files there beforehand
		std::vector<std::string> operands;
		std::string out;
		std::map<std::string, int> files; // name to the slot whose tone it holds, OLD or IMAGE
	} cases[] = {
		{"one name twice",
		 ANY,
		 {"-X"},
		 "disk.img",
		 "",
		 {},
		 {"11", "12"},
		 "11 -> BASS.wav\n12 -> 12BASS.wav\n",
		 {{"BASS.wav", 0}, {"12BASS.wav", 1}, {"disk.img", IMAGE}}},
		{"earlier first and second names",
		 ANY,
		 {"-X"},
		 "disk.img",
		 "",
		 {"BASS.wav", "12BASS.wav"},
		 {"11", "12"},
		 "11 -> BASS.wav\n12 -> 12BASS.wav\n",
		 {{"BASS.wav", 0}, {"12BASS.wav", 1}, {"disk.img", IMAGE}}},
		{"an earlier second name, first name free",
		 ANY,
		 {"-X"},
		 "disk.img",
		 "",
		 {"11BASS.wav", "12BASS.wav"},
		 {"12", "11"},
		 "12 -> BASS.wav\n11 -> 11BASS.wav\n",
		 {{"BASS.wav", 1}, {"11BASS.wav", 0}, {"12BASS.wav", OLD}, {"disk.img", IMAGE}}},
		{"one slot twice",
		 ANY,
		 {"-X"},
		 "disk.img",
		 "",
		 {},
		 {"11", "11"},
		 "11 -> BASS.wav\n11 -> BASS.wav\n",
		 {{"BASS.wav", 0}, {"disk.img", IMAGE}}},
		{"the second name twice",
		 ANY,
		 {"-X"},
		 "disk.img",
		 "",
		 {},
		 {"11", "12", "12"},
		 "11 -> BASS.wav\n12 -> 12BASS.wav\n12 -> 12BASS.wav\n",
		 {{"BASS.wav", 0}, {"12BASS.wav", 1}, {"disk.img", IMAGE}}},
		{"the image, -x",
		 ANY,
		 {"-x"},
		 "BASS.wav",
		 "",
		 {},
		 {"11", "12"},
		 "11 -> 11BASS.wav\n12 -> 12BASS.wav\n",
		 {{"BASS.wav", IMAGE}, {"11BASS.wav", 0}, {"12BASS.wav", 1}}},
		{"the image, -X",
		 ANY,
		 {"-X"},
		 "BASS.wav",
		 "",
		 {"11BASS.wav"},
		 {"11", "12", "11"},
		 "11 -> 11BASS.wav\n12 -> 12BASS.wav\n11 -> 11BASS.wav\n",
		 {{"BASS.wav", IMAGE}, {"11BASS.wav", 0}, {"12BASS.wav", 1}}},
		{"the image through a hard link, -r -X",
		 ANY,
		 {"-r", "-X"},
		 "disk.img",
		 "BASS.wav",
		 {},
		 {"11", "12"},
		 "11 -> 11BASS.wav\n12 -> 12BASS.wav\n",
		 {{"BASS.wav", IMAGE}, {"11BASS.wav", 0}, {"12BASS.wav", 1}, {"disk.img", IMAGE}}},
		{"the image as both names",
		 ANY,
		 {"-X"},
		 "BASS.wav",
		 "11BASS.wav",
		 {},
		 {"11"},
		 "",
		 {{"BASS.wav", IMAGE}, {"11BASS.wav", IMAGE}}},
		{"case only, folded",
		 FOLDS,
		 {"-X"},
		 "disk.img",
		 "",
		 {},
		 {"11", "13"},
		 "11 -> BASS.wav\n13 -> 13bass.wav\n",
		 {{"BASS.wav", 0}, {"13bass.wav", 2}, {"disk.img", IMAGE}}},
		{"case only, kept",
		 KEEPS,
		 {"-X"},
		 "disk.img",
		 "",
		 {},
		 {"11", "13"},
		 "11 -> BASS.wav\n13 -> bass.wav\n",
		 {{"BASS.wav", 0}, {"bass.wav", 2}, {"disk.img", IMAGE}}},
	};
	// Each tone's file is as long as its slot number and one; in raw mode
	// it holds the whole segment.
	const char *names[] = {"BASS", "BASS", "bass"};
	for (int s = 0; s < 3; s++)
		add(s, ToneFields{.name = names[s], .end_point = static_cast<std::uint32_t>(s + 1)}, PROBE);
	const Folding here = dir.folds_case() ? FOLDS : KEEPS;
	const std::vector<std::uint8_t> old{'o', 'l', 'd'};

	for (const Case &c : cases) {
		if (c.folding != ANY && c.folding != here)
			continue;
		for (const std::string &f : dir.list())
			std::filesystem::remove(dir.file(f));
		write_file(dir.file(c.image), img);
		if (!c.image_link.empty()) {
			std::error_code ec;
			std::filesystem::create_hard_link(dir.file(c.image), dir.file(c.image_link), ec);
			if (ec) {
				std::printf("%s: skipped, no hard links here (%s)\n", c.what,
					    ec.message().c_str());
				continue;
			}
		}
		for (const std::string &f : c.before)
			write_file(dir.file(f), old);
		std::vector<std::string> args = c.options;
		args.push_back(c.image);
		args.insert(args.end(), c.operands.begin(), c.operands.end());
		RunResult r = run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
		EXPECT_EQ(r.out, c.out) << c.what;
		EXPECT_EQ(r.err, "") << c.what;
		EXPECT_EQ(r.status, 0) << c.what;
		const bool raw = c.options.front() == "-r";
		std::vector<std::string> want;
		for (const auto &[name, slot] : c.files) {
			want.push_back(name);
			std::vector<std::uint8_t> bytes =
				slot == OLD     ? old
				: slot == IMAGE ? img
				: raw           ? expected_wav(30000, probe_then_zero(SEGMENT_SAMPLES))
						: expected_wav(30000, slice(PROBE, 0, slot + 1));
			EXPECT_EQ(read_file(dir.file(name)), bytes) << c.what << ": " << name;
		}
		EXPECT_EQ(dir.list(), want) << c.what;
	}
}

TEST_F(Export, ADirectoryOrLinkOfThatNameIsTaken)
{
	SKIP_WITHOUT(SYMBOLIC_LINKS);
	add(0, ToneFields{.name = "PIANO", .end_point = 2}, PROBE);
	ASSERT_TRUE(std::filesystem::create_directory(dir.file("PIANO.wav")));
	std::error_code ec;
	std::filesystem::create_symlink("nowhere.wav", dir.file("11PIANO.wav"), ec);
	ASSERT_FALSE(ec) << ec.message();
	RunResult r = tonerip({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.wav")));

	// -X replaces the link itself, never what it points at, and cannot
	// replace a directory.
	add(1, ToneFields{.name = "11PIANO", .end_point = 1}, PROBE);
	r = tonerip({"-X", "disk.img", "11", "12"});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n12 -> 11PIANO.wav\n");
	EXPECT_EQ(r.err, "tonerip: PIANO.wav: Is a directory\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_TRUE(std::filesystem::is_directory(dir.file("PIANO.wav")));
	EXPECT_FALSE(std::filesystem::is_symlink(dir.file("11PIANO.wav")));
	EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.wav")));
	expect_wav("11PIANO.wav", 30000, slice(PROBE, 0, 1));
}

// -X keeps its hands off the file the image's name reaches: named through
// a symbolic link, the image is the file linked to, not the link.
TEST_F(Export, ReplacingNeverOverwritesTheImageReachedThroughALink)
{
	SKIP_WITHOUT(SYMBOLIC_LINKS);
	add(0, ToneFields{.name = "BASS", .end_point = 1}, PROBE);
	write_file(dir.file("BASS.wav"), img);
	std::error_code ec;
	std::filesystem::create_symlink("BASS.wav", dir.file("disk.img"), ec);
	ASSERT_FALSE(ec) << ec.message();
	RunResult r = run_program(TONERIP_BINARY, {"-X", "disk.img", "11"}, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "11 -> 11BASS.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(dir.file("BASS.wav")), img);
	expect_wav("11BASS.wav", 30000, slice(PROBE, 0, 1));
}

// A FAT file system mounted through FUSE ignores case, and gives every
// spelling of a name an inode number of its own: -X still knows the image
// and this run's files by any spelling.  Where the host cannot mount one
// (no fusefat, mkfs.fat or /dev/fuse, or no right to mount) it is
// skipped, saying why; the rule itself is held to a folder of the kind in
// memory (NameIdentity) on every host.
TEST(ReplacingOnFat, KnowsTheImageAndTheRunsFilesByAnySpelling)
{
	SKIP_WITHOUT(SPECIAL_FILES);
	ScratchDir dir;
	RunResult mounted = run_shell(
		"command -v fusefat >/dev/null || { echo 'no fusefat (Debian package fusefat)'; exit 77; }; "
		"command -v mkfs.fat >/dev/null || { echo 'no mkfs.fat (Debian package dosfstools)'; exit "
		"77; }; "
		"[ -c /dev/fuse ] || { echo 'no /dev/fuse'; exit 77; }; "
		"mkfs.fat -C fat.img 4096 >/dev/null && mkdir fat && "
		"{ fusefat -o rw+ fat.img fat >/dev/null 2>&1 || { echo 'fusefat cannot mount here'; exit "
		"77; }; }",
		RunOptions{.cwd = dir.path});
	if (mounted.status == 77)
		GTEST_SKIP() << mounted.out;
	ASSERT_EQ(mounted.status, 0) << mounted.err;
	struct Unmount {
		std::string path;
		~Unmount() { run_shell("fusermount -u fat", RunOptions{.cwd = path}); }
	} unmount{dir.path};
	const std::string fat = dir.file("fat");

	DiskImageBytes img = blank_image("S550", "FAT TEST");
	const char *names[] = {"BASS", "bass", "PIANO", "piano", "ORGAN", "VOX"};
	for (int slot = 0; slot < 6; slot++) {
		ToneFields t{.name = names[slot], .end_point = static_cast<std::uint32_t>(slot + 1)};
		set_tone(img, slot, t);
		cover_tone(img, t);
		put_tone_samples(img, t, PROBE);
	}
	// The image under the name of tone 11's file, spelt otherwise.
	write_file(fat + "/bass.wav", img);
	RunResult r = run_program(TONERIP_BINARY, {"-X", "bass.wav", "11"}, RunOptions{.cwd = fat});
	EXPECT_EQ(r.out, "11 -> 11BASS.wav\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(read_file(fat + "/bass.wav"), img);
	std::filesystem::remove(fat + "/bass.wav");
	std::filesystem::remove(fat + "/11BASS.wav");

	// Every tone, two of them named like earlier ones but for case.
	write_file(fat + "/disk.img", img);
	r = run_program(TONERIP_BINARY, {"-X", "disk.img", "11-48"}, RunOptions{.cwd = fat});
	EXPECT_EQ(r.out,
		  "11 -> BASS.wav\n12 -> 12bass.wav\n13 -> PIANO.wav\n14 -> 14piano.wav\n15 -> ORGAN.wav\n"
		  "16 -> VOX.wav\n");
	EXPECT_EQ(r.status, 0) << r.err;
	std::vector<std::string> files;
	for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(fat))
		files.push_back(e.path().filename().string());
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files, (std::vector<std::string>{"12bass.wav", "14piano.wav", "BASS.wav", "ORGAN.wav",
						   "PIANO.wav", "VOX.wav", "disk.img"}));
	EXPECT_EQ(read_file(fat + "/BASS.wav"), expected_wav(30000, slice(PROBE, 0, 1)));
	EXPECT_EQ(read_file(fat + "/12bass.wav"), expected_wav(30000, slice(PROBE, 0, 2)));
}

struct OperandCase {
	std::string operand;
	std::string tones; // the tone numbers it exports, in order
};

void PrintTo(const OperandCase &c, std::ostream *os)
{
	*os << '"' << c.operand << "\" -> [" << c.tones << "]";
}

// Every slot holds a tone named after its own number, so the progress
// lines show which slots an operand selects.
class Operands : public Export, public testing::WithParamInterface<OperandCase> {};

TEST_P(Operands, SelectSlots)
{
	for (int s = 0; s < TONE_SLOTS; s++) {
		std::string number = tone_number_text(s);
		ToneFields t{.name = "T" + number, .end_point = 1};
		if (s == 4)
			t.segment_count = 0; // tone 15: an empty slot
		if (s == 5)
			t.subtone = 1; // tone 16: a subtone
		add(s, t, PROBE);
	}
	const OperandCase &c = GetParam();
	std::string want;
	for (std::size_t i = 0; i + 1 < c.tones.size(); i += 3)
		want += c.tones.substr(i, 2) + " -> T" + c.tones.substr(i, 2) + ".wav\n";
	// Behind "--" everything is an operand, "-13" included.
	RunResult r = tonerip({"-x", "disk.img", "--", c.operand});
	EXPECT_EQ(r.out, want) << c.operand;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
}

const std::string ALL =
	"11 12 13 14 17 18 21 22 23 24 25 26 27 28 31 32 33 34 35 36 37 38 41 42 43 44 45 46 47 48";

const OperandCase OPERAND_CASES[] = {
	{"12", "12"},
	{"13-17", "13 14 17"}, // the empty slot and the subtone are passed over
	{"14-13", ""},
	{"18-21", "18 21"}, // a range runs over slots
	{"17-22", "17 18 21 22"},
	{"19", "21"}, // 19 and 21 share a slot
	{"10", ""},
	{"49", ""},
	{"abc", ""},
	{"", ""},
	{"13-14-18", "13 14"}, // a further hyphen and all behind it are ignored
	{"-13", "11 12 13"},   // an empty first side reads as 0
	{" +13", "13"},
	{"12x-13y", "12 13"},
	{"11-2147483647", ALL},
	{"-99999999999-48", ALL},
	{"4294967307", ""}, // too big for an int: selects nothing
};

INSTANTIATE_TEST_SUITE_P(Table, Operands, testing::ValuesIn(OPERAND_CASES));

TEST_F(Export, ImageTooShortForTheTone)
{
	add(0, ToneFields{.name = "FIRST", .end_point = 1}, PROBE);
	set_tone(img, 1, ToneFields{.name = "FAR", .wave_bank = 1, .segment_top = 200, .end_point = 1});
	add(2, ToneFields{.name = "LAST", .end_point = 2}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11-13"});
	EXPECT_EQ(r.out, "11 -> FIRST.wav\n12 -> FAR.wav\n13 -> LAST.wav\n");
	EXPECT_EQ(r.err, "tonerip: FAR.wav: image too short\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(files_but_image(), (std::vector<std::string>{"FIRST.wav", "LAST.wav"}));
}

TEST_F(Export, AFailedWriteLeavesNoFile)
{
	SKIP_WITHOUT(FILE_SIZE_LIMIT);
	add(0, ToneFields{.name = "BIG", .segment_count = 2, .end_point = 2 * SEGMENT_SAMPLES}, PROBE);
	add(1, ToneFields{.name = "SMALL", .end_point = 8}, PROBE);
	RunResult r = tonerip({"-x", "disk.img", "11", "12"}, 4096);
	EXPECT_EQ(r.out, "11 -> BIG.wav\n12 -> SMALL.wav\n");
	EXPECT_EQ(r.err, "tonerip: BIG.wav: File too large\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(files_but_image(), std::vector<std::string>{"SMALL.wav"});
	expect_wav("SMALL.wav", 30000, PROBE);

	// A replacement that fails leaves the old file as it was.
	write_file(dir.file("BIG.wav"), std::vector<std::uint8_t>{'o', 'l', 'd'});
	r = tonerip({"-X", "disk.img", "11"}, 4096);
	EXPECT_EQ(r.err, "tonerip: BIG.wav: File too large\n");
	EXPECT_EQ(read_file(dir.file("BIG.wav")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
	EXPECT_EQ(files_but_image(), (std::vector<std::string>{"BIG.wav", "SMALL.wav"}));
}

TEST_F(Export, AnUncreatableFileIsReported)
{
	SKIP_WITHOUT(REMOVABLE_CWD);
	add(0, ToneFields{.name = "PIANO", .end_point = 1}, PROBE);
	write_file(dir.file("disk.img"), img);
	// The current directory is removed under the run: nothing can be
	// created in it.
	std::string script = "mkdir gone && cd gone && rmdir ../gone && exec " +
			     program_command(TONERIP_BINARY) + " -x ../disk.img 11";
	RunResult r = run_shell(script, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n");
	EXPECT_EQ(r.err, "tonerip: PIANO.wav: No such file or directory\n");
	EXPECT_EQ(r.status, 1);
}

TEST_F(Export, DirectoryThatCannotBeRead)
{
	img = blank_image("S330", "", DIRECTORY_END - 1);
	RunResult r = tonerip({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(files_but_image(), std::vector<std::string>{});
}

} // namespace
