// Hostile images and command lines, end to end.  Whatever the image and
// the arguments hold, a run gives its specified output or a clear error:
// never a crash, never a file outside the current directory, never a
// stray or partial file left behind.
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "platform/platform.hpp"
#include "run_binary.hpp"
#include "wav_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;
using Codes = std::vector<std::uint16_t>;
using Files = std::vector<std::string>;

constexpr std::uint32_t MAX_POINT = 0xFFFFFF;
constexpr int MAX_BYTE = 255;
constexpr std::uint32_t RATE_30K = 30000;
// The disk name ends one byte before this.
constexpr std::size_t NAME_END = DISK_NAME_OFFSET + DISK_NAME_BYTES;
// The first segment of bank A ends here.
constexpr std::size_t FIRST_SEGMENT_END = BANK_A_OFFSET + SEGMENT_BYTES;
// Bank B's segment 237 lies where bank A's segment 255 does.
constexpr int BANK_B_TWIN_OF_A_TOP = MAX_BYTE - (BANK_B_OFFSET - BANK_A_OFFSET) / SEGMENT_BYTES;

// Bank B runs to the end of a whole disk.
constexpr int SEGMENTS_IN_BANK_B = (FULL_DISK_BYTES - BANK_B_OFFSET) / SEGMENT_BYTES;

const Codes PROBE = {0x000, 0x800, 0xABC, 0xFFF, 0x123, 0x564, 0x001, 0xFFE};

class Hostile : public testing::Test {
protected:
	RunResult tonerip(const std::vector<std::string> &args, long fsize_limit = -1)
	{
		write_file(dir.file("disk.img"), img);
		RunResult r = run_program(TONERIP_BINARY, args,
					  RunOptions{.cwd = dir.path, .file_size_limit = fsize_limit});
		expect_only_whole_wavs();
		return r;
	}

	// Every entry but the image is a regular *.wav file whose header
	// announces exactly the bytes that follow it.
	void expect_only_whole_wavs()
	{
		for (const std::string &name : outputs()) {
			std::string path = dir.file(name);
			ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
				<< name;
			ASSERT_TRUE(name.ends_with(".wav")) << name;
			std::vector<std::uint8_t> bytes = read_file(path);
			ASSERT_GE(bytes.size(), EXPECTED_WAV_HEADER_BYTES) << name;
			EXPECT_EQ(read_le32(bytes, WAV_DATA_SIZE_AT),
				  bytes.size() - EXPECTED_WAV_HEADER_BYTES)
				<< name;
			EXPECT_EQ(read_le32(bytes, WAV_RIFF_SIZE_AT), bytes.size() - WAV_RIFF_PREAMBLE_BYTES)
				<< name;
		}
	}

	Files outputs() const
	{
		Files names = dir.list();
		std::erase(names, "disk.img");
		return names;
	}

	void clear_outputs()
	{
		for (const std::string &name : outputs())
			std::filesystem::remove(dir.file(name));
	}

	ScratchDir dir;
	DiskImageBytes img;
};

// An image cut short, or with directory fields at their extremes.
struct ImageCase {
	const char *what;
	std::function<DiskImageBytes()> build;
	std::string kind_line; // the first line of the listing
	std::string out;       // of -x disk.img 11-48
	std::string err;
	int status;
	Files files;
};

DiskImageBytes with_piano(std::size_t size)
{
	DiskImageBytes img = blank_image("S550", "HOSTILE");
	set_tone(img, 0, ToneFields{.name = "PIANO", .segment_count = 1, .end_point = 8});
	put_samples(img, BANK_A_OFFSET, PROBE);
	img.resize(size);
	return img;
}

DiskImageBytes with_tone(const ToneFields &t)
{
	DiskImageBytes img = blank_image("S550", "HOSTILE");
	set_tone(img, 0, t);
	return img;
}

const ImageCase IMAGE_CASES[] = {
	{"empty file", [] { return DiskImageBytes{}; }, "Unknown disk", "", "", 1, {}},
	{"seven bytes",
	 [] { return blank_image("S550", "", HEAD_BYTES - 1); },
	 "Unknown disk",
	 "",
	 "",
	 1,
	 {}},
	{"signature alone", [] { return blank_image("S550", "", HEAD_BYTES); }, "S-550 disk", "", "", 1, {}},
	{"cut inside the disk name", [] { return with_piano(NAME_END - 1); }, "S-550 disk", "", "", 1, {}},
	{"cut behind the disk name", [] { return with_piano(NAME_END); }, "S-550 disk", "", "", 1, {}},
	{"cut inside the last record",
	 [] { return with_piano(DIRECTORY_END - 1); },
	 "S-550 disk",
	 "",
	 "",
	 1,
	 {}},
	{"cut behind the directory",
	 [] { return with_piano(DIRECTORY_END); },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> PIANO.wav\n",
	 "tonerip: PIANO.wav: image too short\n",
	 1,
	 {}},
	{"cut inside the tone's segment",
	 [] { return with_piano(FIRST_SEGMENT_END - 1); },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> PIANO.wav\n",
	 "tonerip: PIANO.wav: image too short\n",
	 1,
	 {}},
	{"cut behind the tone's segment",
	 [] { return with_piano(FIRST_SEGMENT_END); },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> PIANO.wav\n",
	 "",
	 0,
	 {"PIANO.wav"}},
	{"last segment of bank B, 255 of them",
	 [] {
		 return with_tone(
			 {.name = "TOP", .wave_bank = 1, .segment_top = MAX_BYTE, .segment_count = MAX_BYTE});
	 },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> TOP.wav\n",
	 "tonerip: TOP.wav: image too short\n",
	 1,
	 {}},
	{"whole disk, the record's segments past its end",
	 [] {
		 DiskImageBytes img = with_tone({.name = "BEYOND",
						 .wave_bank = 1,
						 .segment_top = SEGMENTS_IN_BANK_B,
						 .segment_count = 1});
		 img.resize(FULL_DISK_BYTES);
		 return img;
	 },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> BEYOND.wav\n",
	 "tonerip: BEYOND.wav: wave data past the end of the image\n",
	 1,
	 {}},
	{"whole disk, the record's segments up to its last byte",
	 [] {
		 DiskImageBytes img = with_tone({.name = "LAST",
						 .wave_bank = 1,
						 .segment_top = SEGMENTS_IN_BANK_B - 1,
						 .segment_count = 1,
						 .end_point = 1});
		 img.resize(FULL_DISK_BYTES);
		 return img;
	 },
	 "S-550 disk 'HOSTILE     '",
	 "11 -> LAST.wav\n",
	 "",
	 0,
	 {"LAST.wav"}},
	{"segment_count 0 is an empty slot whatever else it holds",
	 [] {
		 return with_tone({.name = "EMPTY",
				   .wave_bank = 1,
				   .segment_top = MAX_BYTE,
				   .segment_count = 0,
				   .end_point = MAX_POINT});
	 },
	 "S-550 disk 'HOSTILE     '",
	 "",
	 "",
	 0,
	 {}},
};

void PrintTo(const ImageCase &c, std::ostream *os)
{
	*os << c.what;
}

class HostileImages : public Hostile, public testing::WithParamInterface<ImageCase> {};

TEST_P(HostileImages, ListAndExport)
{
	const ImageCase &c = GetParam();
	img = c.build();

	RunResult r = tonerip({"-l", "disk.img"});
	EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.kind_line) << c.what;
	EXPECT_EQ(r.err, "") << c.what;
	EXPECT_EQ(r.status, 0) << c.what;
	EXPECT_EQ(outputs(), Files{}) << c.what;

	for (const char *option : {"-x", "-X"}) {
		r = tonerip({option, "disk.img", "11-48"});
		EXPECT_EQ(r.out, c.out) << c.what;
		EXPECT_EQ(r.err, c.err) << c.what;
		EXPECT_EQ(r.status, c.status) << c.what;
		EXPECT_EQ(outputs(), c.files) << c.what;
		clear_outputs();
	}
}

INSTANTIATE_TEST_SUITE_P(Table, HostileImages, testing::ValuesIn(IMAGE_CASES));

TEST_F(Hostile, PointsAtTheirExtremes)
{
	img = blank_image("S330", "POINTS");
	struct Case {
		std::uint32_t start, end;
		std::size_t samples;
	} cases[] = {
		{0, MAX_POINT, SEGMENT_SAMPLES}, // held to the wave buffer
		{MAX_POINT, 0, 0},               // end before start
		{MAX_POINT, MAX_POINT, 0},
		{0, 0, 0},
	};
	for (int s = 0; s < 4; s++)
		set_tone(img, s,
			 ToneFields{.name = std::string("P").append(std::to_string(s)),
				    .start_point = cases[s].start,
				    .end_point = cases[s].end});
	Codes data = PROBE;
	data.resize(SEGMENT_SAMPLES, 0x7FF);
	put_samples(img, BANK_A_OFFSET, data);

	RunResult r = tonerip({"-x", "disk.img", "11-14"});
	EXPECT_EQ(r.out, "11 -> P0.wav\n12 -> P1.wav\n13 -> P2.wav\n14 -> P3.wav\n");
	EXPECT_EQ(r.status, 0);
	for (int s = 0; s < 4; s++) {
		Codes want(data.begin(), data.begin() + static_cast<long>(cases[s].samples));
		std::string name = std::string("P").append(std::to_string(s)) + ".wav";
		EXPECT_EQ(read_file(dir.file(name)), expected_wav(RATE_30K, want)) << name;
		oracle_check_wav(dir.file(name), RATE_30K, want);
	}
}

// The largest tone a record can describe, and the last segment of each
// bank, read from an image that really holds them.
TEST_F(Hostile, SegmentFieldsAtTheirExtremes)
{
	img = blank_image("S-50", "BIG");
	ToneFields all{.name = "ALL", .segment_count = MAX_BYTE};
	ToneFields top_a{.name = "TOPA", .segment_top = MAX_BYTE, .segment_count = 1};
	ToneFields twin_b{
		.name = "TWINB", .wave_bank = 1, .segment_top = BANK_B_TWIN_OF_A_TOP, .segment_count = 1};
	set_tone(img, 0, all);
	set_tone(img, 1, top_a);
	set_tone(img, 2, twin_b);
	cover_tone(img, top_a);
	// ALL runs from bank A through bank B's base and ends right where
	// bank A's segment 255 begins: mark both sides of that seam.
	const Codes last_of_all{0x111, 0x222};
	const Codes first_of_top{0xFED, 0xCBA};
	put_tone_samples(img, all, PROBE);
	put_samples(img, tone_data_offset(top_a) - 3, last_of_all);
	put_tone_samples(img, top_a, first_of_top);

	RunResult r = tonerip({"-r", "-x", "disk.img", "11-13"});
	EXPECT_EQ(r.out, "11 -> ALL.wav\n12 -> TOPA.wav\n13 -> TWINB.wav\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);

	Codes whole = PROBE;
	whole.resize(static_cast<std::size_t>(MAX_BYTE) * SEGMENT_SAMPLES, 0);
	std::copy(last_of_all.begin(), last_of_all.end(), whole.end() - 2);
	EXPECT_EQ(read_file(dir.file("ALL.wav")), expected_wav(RATE_30K, whole));
	oracle_check_wav(dir.file("ALL.wav"), RATE_30K, whole);

	Codes top = first_of_top;
	top.resize(SEGMENT_SAMPLES, 0);
	EXPECT_EQ(read_file(dir.file("TOPA.wav")), expected_wav(RATE_30K, top));
	EXPECT_EQ(read_file(dir.file("TWINB.wav")), expected_wav(RATE_30K, top));
}

// The file name rule, stated independently: the bytes in front of the
// first zero byte; without one, trailing blanks dropped down to the
// second byte; then blank, slash and backslash made underscores.
std::string expected_base(const std::string &field)
{
	std::string base = field.substr(0, field.find('\0'));
	if (base.size() == field.size())
		while (base.size() > 1 && base.back() == ' ')
			base.pop_back();
	std::replace_if(
		base.begin(), base.end(), [](char c) { return c == ' ' || c == '/' || c == '\\'; }, '_');
	// Windows also holds no control byte and none of < > : " | ? *.
	if (windows_file_names())
		std::replace_if(
			base.begin(), base.end(),
			[](char c) {
				return static_cast<unsigned char>(c) < ' ' ||
				       std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
			},
			'_');
	return base;
}

std::string ascii_lower(std::string s)
{
	for (char &c : s)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return s;
}

bool is_ascii(const std::string &s)
{
	return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every byte value appears in some tone name, once in ascending and once
// in descending order, so that 0x00 comes first in one name and last in
// another; every tone still lands in the current directory, named by rule.
TEST_F(Hostile, NamesWithEveryByteValue)
{
	const bool folds_case = dir.folds_case();
	for (bool descending : {false, true}) {
		img = blank_image("S550", "BYTES");
		std::string out;
		Files files;
		std::set<std::string> taken;
		for (int s = 0; s < TONE_SLOTS; s++) {
			std::string field;
			for (std::size_t i = 0; i < TONE_NAME_BYTES; i++) {
				int v = s * static_cast<int>(TONE_NAME_BYTES) + static_cast<int>(i);
				field.push_back(static_cast<char>(descending ? MAX_BYTE - v : v));
			}
			// A Windows file name is UTF-16: bytes that are no UTF-8 cannot be kept.
			if (windows_file_names() && !is_ascii(field))
				continue;
			set_tone(img, s, ToneFields{.name = field, .end_point = 1});
			std::string number = tone_number_text(s);
			std::string file = expected_base(field) + ".wav";
			// Where Windows' rule or a file system that ignores case
			// makes two names meet, the later tone takes its second name.
			if (!taken.insert(folds_case ? ascii_lower(file) : file).second)
				file = number + file;
			out += number + " -> " + file + "\n";
			files.push_back(file);
		}
		put_samples(img, BANK_A_OFFSET, PROBE);
		cover_tone(img, ToneFields{.segment_count = 1});

		RunResult r = tonerip({"-x", "disk.img", "11-48"});
		EXPECT_EQ(r.out, out);
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		std::sort(files.begin(), files.end());
		EXPECT_EQ(outputs(), files);
		clear_outputs();
	}
}

// Names that differ only in the bytes the rule replaces share the first
// file name; every later one takes the second form, its own tone number.
TEST_F(Hostile, NamesThatMeetAfterReplacement)
{
	img = blank_image("S550", "MEET");
	for (int s = 0; s < 4; s++)
		set_tone(img, s,
			 ToneFields{.name = std::string("A B\0A/B\0A\\B\0A_B", 15).substr(4 * s, 3),
				    .end_point = 1});
	cover_tone(img, ToneFields{.segment_count = 1});
	RunResult r = tonerip({"-x", "disk.img", "11-14"});
	EXPECT_EQ(r.out, "11 -> A_B.wav\n12 -> 12A_B.wav\n13 -> 13A_B.wav\n14 -> 14A_B.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(outputs(), (Files{"12A_B.wav", "13A_B.wav", "14A_B.wav", "A_B.wav"}));
}

// Command lines over a disk with PIANO in slot 0 and BASS in slot 1.
struct CommandCase {
	std::vector<std::string> args;
	std::string out;
	std::string err;
	int status;
};

const std::string BOTH = "11 -> PIANO.wav\n12 -> BASS.wav\n";
const std::string LONG_DIGITS(100000, '1');

const CommandCase COMMAND_CASES[] = {
	// Operands: junk, signs, white space, huge numbers.
	{{"-x", "disk.img", "\t\n\v\f\r 11"}, "11 -> PIANO.wav\n", "", 0},
	{{"-x", "disk.img", "11abc", "12\n"}, BOTH, "", 0},
	{{"-x", "disk.img", "11 12"}, "11 -> PIANO.wav\n", "", 0},
	{{"-x", "disk.img", "+-12"}, BOTH, "", 0}, // "+" reads as 0: a range from slot -9
	{{"-x", "disk.img", " - 12"}, BOTH, "", 0},
	{{"-x", "disk.img", "11\n-12"}, BOTH, "", 0},
	{{"-x", "disk.img", "--", "--12"}, "", "", 0}, // from 0 to -12: nothing
	{{"-x", "disk.img", "0x11", "1e1", "", "-", "-0", "11-", "++11", "\xff\xfe", "\xd9\xa3"}, "", "", 0},
	{{"-x", "disk.img", "2147483648", "99999999999999999999"}, "", "", 0},
	{{"-x", "disk.img", "--", "-2147483649"}, BOTH, "", 0}, // from 0 to INT_MAX
	{{"-x", "disk.img", "11-12-", "12-11"}, BOTH, "", 0},
	{{"-x", "disk.img", LONG_DIGITS, "-" + LONG_DIGITS}, BOTH, "", 0},
	// Option arguments and option characters that are no letters.
	{{"-x", "", "11"}, "", "", 1},
	// A folder opens for reading where the system lets it, and its read
	// fails: a failure, said in the system's words, never the end of a
	// short image.
	{{"-x", ".", "11"}, "", "tonerip: .: " + std::string(std::strerror(EISDIR)) + "\n", 1},
	{{"-x", "disk.img/", "11"}, "", "", 1},
	{{"-x", LONG_DIGITS, "11"}, "", "", 1},
	{{"-l", ""}, "", "", 2},
	{{"-l", "disk.img/"}, "", "", 2},
	{{"-l", "."}, "", "tonerip: .: " + std::string(std::strerror(EISDIR)) + "\n", 2},
	{{"-x", "disk.img", "-x"}, "", "tonerip: option requires an argument -- x\n", 1},
	{{"-\x01"}, "", "tonerip: illegal option -- \x01\n", 1},
	{{"-r\xff"}, "", "tonerip: illegal option -- \xff\n", 1},
	{{"-\t"}, "", "tonerip: illegal option -- \t\n", 1},
	{{"-x", "disk.img", "-", "11"}, "11 -> PIANO.wav\n", "", 0},
};

// Bytes outside printable ASCII in hex, and no more than a glimpse of a
// very long argument.
void PrintTo(const CommandCase &c, std::ostream *os)
{
	constexpr std::size_t GLIMPSE = 16;
	*os << "tonerip";
	for (const std::string &a : c.args) {
		*os << " '";
		for (unsigned char ch : a.substr(0, GLIMPSE)) {
			if (ch >= ' ' && ch < 0x7F)
				*os << ch;
			else
				*os << "\\x"
				    << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 0xF];
		}
		*os << (a.size() > GLIMPSE ? "...'" : "'");
	}
}

class HostileCommandLines : public Hostile, public testing::WithParamInterface<CommandCase> {};

TEST_P(HostileCommandLines, OutputAndStatus)
{
	img = blank_image("S550", "COMMANDS");
	set_tone(img, 0, ToneFields{.name = "PIANO", .end_point = 8});
	set_tone(img, 1, ToneFields{.name = "BASS", .end_point = 2});
	put_samples(img, BANK_A_OFFSET, PROBE);
	cover_tone(img, ToneFields{.segment_count = 1});

	const CommandCase &c = GetParam();
	if (const char *why = unpassable(c.args))
		GTEST_SKIP() << why;
	if (c.args.size() >= 2 && c.args[1] == ".")
		SKIP_WITHOUT(DIRECTORY_AS_FILE);
	RunResult r = tonerip(c.args);
	EXPECT_EQ(r.out, c.out);
	EXPECT_EQ(r.err, c.err);
	EXPECT_EQ(r.status, c.status);
	if (r.out.find("PIANO.wav") != std::string::npos)
		oracle_check_wav(dir.file("PIANO.wav"), RATE_30K, PROBE);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCommandLines, testing::ValuesIn(COMMAND_CASES));

// Ten thousand operands naming one tone: the first name, the second, and
// then nothing, however long the run goes on.
TEST_F(Hostile, ManyOperands)
{
	img = blank_image("S550", "MANY");
	set_tone(img, 0, ToneFields{.name = "PIANO", .end_point = 8});
	cover_tone(img, ToneFields{.segment_count = 1});
	std::vector<std::string> args{"-x", "disk.img"};
	args.resize(args.size() + 10000, "11");
	RunResult r = tonerip(args);
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n11 -> 11PIANO.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(outputs(), (Files{"11PIANO.wav", "PIANO.wav"}));
}

// A write that fails anywhere in the file, inside the header, right
// behind it or at the last sample's last byte, leaves no file; one byte
// more and the file is whole.  (The limit holds for the captured standard
// output and error too, so it stays above their length.)
TEST_F(Hostile, WriteFailsAtEveryBoundary)
{
	SKIP_WITHOUT(FILE_SIZE_LIMIT);
	img = blank_image("S550", "LIMITS");
	set_tone(img, 0, ToneFields{.name = "T", .end_point = 4});
	put_samples(img, BANK_A_OFFSET, PROBE);
	cover_tone(img, ToneFields{.segment_count = 1});
	const long whole = static_cast<long>(EXPECTED_WAV_HEADER_BYTES) + 4 * 2;
	const long header = static_cast<long>(EXPECTED_WAV_HEADER_BYTES);

	for (long limit : {header - 1, header, header + 1, whole - 1}) {
		RunResult r = tonerip({"-x", "disk.img", "11"}, limit);
		EXPECT_EQ(r.out, "11 -> T.wav\n") << limit;
		EXPECT_EQ(r.err, "tonerip: T.wav: File too large\n") << limit;
		EXPECT_EQ(r.status, 1) << limit;
		EXPECT_EQ(outputs(), Files{}) << limit;
	}
	RunResult r = tonerip({"-x", "disk.img", "11"}, whole);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(dir.file("T.wav")),
		  expected_wav(RATE_30K, Codes(PROBE.begin(), PROBE.begin() + 4)));
}

} // namespace
