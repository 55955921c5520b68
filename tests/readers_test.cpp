// The byte-level readers and writers, case by case.
#include "cli/image_file.hpp"
#include "export/export_names.hpp"
#include "export/operands.hpp"
#include "export/wav_header.hpp"
#include "export/windows_name.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "platform/platform.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The type rests on eight bytes: a zero first word, then four characters at bytes 4 to 7. Two of
// the signatures have a hyphen and two have none, so "S50 " and "W30 " must come out unknown, not
// as near matches.
TEST(DiskType, FromSignature)
{
	struct Case {
		Bytes head;
		DiskType want;
	} cases[] = {
		{{0, 0, 0, 0, 'S', '-', '5', '0'}, DISK_S50},
		{{0, 0, 0, 0, 'S', '5', '5', '0'}, DISK_S550},
		{{0, 0, 0, 0, 'S', '3', '3', '0'}, DISK_S330},
		{{0, 0, 0, 0, 'W', '-', '3', '0'}, DISK_W30},
		{{0, 0, 0, 0, 'S', '5', '5', '0', 'x'}, DISK_S550}, // byte 8 is not looked at
		{{0, 0, 0, 1, 'S', '5', '5', '0'}, DISK_UNKNOWN},   // nonzero first word
		{{0, 0, 0, 0, 's', '-', '5', '0'}, DISK_UNKNOWN},   // case matters
		{{0, 0, 0, 0, 'S', '-', '5', '5'}, DISK_UNKNOWN},
		{{0, 0, 0, 0, 'S', '5', '0', ' '}, DISK_UNKNOWN},
		{{0, 0, 0, 0, 'W', '-', '3', '1'}, DISK_UNKNOWN},
		{{0, 0, 0, 0, 'w', '-', '3', '0'}, DISK_UNKNOWN},
		{{0, 0, 0, 0, 'W', '3', '0', ' '}, DISK_UNKNOWN},
		{{0, 0, 0, 0, 'S', '5', '5'}, DISK_UNKNOWN}, // fewer than 8 bytes
		{{}, DISK_UNKNOWN},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(detect_disk_type(c.head), c.want) << testing::PrintToString(c.head);
	}
}

// The disk name is filled in before the directory is found to be cut short. At 68671 bytes
// load_directory returns false and yet dir.disk_name is whole, so a caller can have a name without
// having a directory.
TEST(LoadDirectory, FailsExactlyAtTheRegionBoundaries)
{
	struct Case {
		std::size_t size;
		bool loaded;
		bool name_read;
	} cases[] = {
		{8, false, false},    {68670, false, false}, // one byte short of the disk name
		{68671, false, true},                        // disk name whole, directory missing
		{73215, false, true},                        // last record one byte short
		{73216, true, true},
	};
	for (const Case &c : cases) {
		Bytes img = blank_image("S550", "NAME OF DISK", c.size);
		// Zeroed for each size, so that a name left from an earlier turn can't pass for one read
		// in this turn.
		DiskDirectory dir{};
		EXPECT_EQ(load_directory(img, dir), c.loaded) << c.size;
		EXPECT_EQ(std::memcmp(dir.disk_name.data(), "NAME OF DISK", 12) == 0, c.name_read) << c.size;
	}
}

// The last slot is used, to reach the end of the directory. Values such as 200 and 255 would come
// out negative if a byte were taken as signed.
TEST(LoadDirectory, DecodesEveryRecordField)
{
	Bytes img = blank_image("S330", "");
	set_tone(img, 31,
		 ToneFields{.name = "STRINGS",
			    .subtone = 7,
			    .rate_flag = 2,
			    .original_key = 200,
			    .wave_bank = 9,
			    .segment_top = 200,
			    .segment_count = 255,
			    .start_point = 0x010203,
			    .end_point = 0xFFFFFF,
			    .loop_point = 0x003000,
			    .loop_mode = 3});
	DiskDirectory dir{};
	ASSERT_TRUE(load_directory(img, dir));
	const ToneRecord &t = dir.tones[31];
	// Seven letters in a field of eight bytes: the blank that pads it stays in the record.
	EXPECT_EQ(std::string(t.name.begin(), t.name.end()), "STRINGS ");
	EXPECT_EQ(t.subtone, 7);
	EXPECT_EQ(t.rate_flag, 2);
	EXPECT_EQ(t.original_key, 200);
	EXPECT_EQ(t.wave_bank, 9);
	EXPECT_EQ(t.segment_top, 200);
	EXPECT_EQ(t.segment_count, 255);
	// High byte first: 1 * 65536 + 2 * 256 + 3 = 66051.
	EXPECT_EQ(read_point24(t.start_point), 66051);
	EXPECT_EQ(read_point24(t.end_point), 16777215);
	EXPECT_EQ(read_point24(t.loop_point), 12288);
	EXPECT_EQ(t.loop_mode, 3);
	// The slot before was never set, so a record decoded one place off shows here.
	EXPECT_EQ(dir.tones[30].segment_count, 0);
}

// An image is read whole up to the farthest byte any tone record can
// reach; nothing behind that is ever needed.
TEST(LoadImage, ReadsAsFarAsARecordCanReach)
{
	ScratchDir dir;
	struct Case {
		std::size_t size;
		std::size_t loaded;
	} cases[] = {
		{0, 0},
		{FULL_DISK_BYTES, FULL_DISK_BYTES},
		{FULL_DISK_BYTES + 1, FULL_DISK_BYTES + 1},
		{IMAGE_REACH_BYTES, IMAGE_REACH_BYTES},
		{IMAGE_REACH_BYTES + 1000, IMAGE_REACH_BYTES},
	};
	for (const Case &c : cases) {
		Bytes img = blank_image("S550", "", c.size);
		img.resize(c.size);
		// The marker on the last byte shows whether the read went right to the end. back() on an
		// empty vector is undefined, hence the check for size 0.
		if (c.size > 0)
			img.back() = 0x5A;
		write_file(dir.file("disk.img"), img);
		Bytes loaded{1, 2, 3}; // replaced, not appended to
		DiskDamage damage;
		// The empty file counts as loaded too, with zero bytes.
		ASSERT_EQ(load_image(dir.file("disk.img").c_str(), "tonerip", 1, loaded, damage),
			  IMAGE_LOADED)
			<< c.size;
		EXPECT_TRUE(damage.empty());
		// Cuts the expected bytes to what may be read. For the longest file the marker lies in the
		// 1000 bytes dropped here, so it must not turn up in loaded.
		img.resize(c.loaded);
		EXPECT_TRUE(loaded == img) << c.size;
	}
	Bytes loaded;
	DiskDamage damage;
	// A file that can't be opened gives IMAGE_UNREADABLE, while an error in the middle of reading
	// gives IMAGE_REFUSED, as the next test shows.
	EXPECT_EQ(load_image(dir.file("missing.img").c_str(), "tonerip", 1, loaded, damage),
		  IMAGE_UNREADABLE);
}

// An image held in memory that reads as a file would, with a read error
// where asked, as a disk or a network can give one in the middle of a file.
struct FailingSource {
	Bytes bytes;
	std::size_t fail_at; // the read that reaches this byte fails
	std::size_t at = 0;
};

std::size_t read_failing(void *source, std::uint8_t *out, std::size_t count, int &error)
{
	auto *s = static_cast<FailingSource *>(source);
	// Judged by the bytes asked for, not by those left. With fail_at at the disk's size, a read
	// that asks for even one byte past the end fails instead of reporting the end. A failed read
	// copies nothing and leaves the position where it was.
	if (s->at + count > s->fail_at) {
		error = EIO;
		return 0;
	}
	// A short count near the end, and 0 with error untouched at the end itself, which is how the
	// end differs from a failure.
	std::size_t n = std::min(count, s->bytes.size() - s->at);
	std::memcpy(out, s->bytes.data() + s->at, n);
	s->at += n;
	return n;
}

// A read error is a failure, said in the system's words, whether the bytes
// before it would make a disk or not; the image is left empty.
TEST(LoadImage, AReadErrorIsAFailure)
{
	Bytes disk = blank_image("S550", "ERRORS", FULL_DISK_BYTES);
	// Before the first byte, inside the signature, halfway, and after every byte of a complete
	// disk.
	for (std::size_t fail_at : {std::size_t{0}, std::size_t{5}, FULL_DISK_BYTES / 2, FULL_DISK_BYTES}) {
		FailingSource source{disk, fail_at};
		ImageReader reader{read_failing, &source, 0};
		Bytes loaded{1, 2, 3};
		DiskDamage damage;
		// Only one capture of stderr can be open at a time, so each turn must close its own before
		// the next begins.
		testing::internal::CaptureStderr();
		LoadResult r = read_image(reader, "disk.img", "tonerip", 1, loaded, damage);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(r, IMAGE_REFUSED) << fail_at;
		EXPECT_EQ(err, "tonerip: disk.img: " + std::string(std::strerror(EIO)) + "\n") << fail_at;
		EXPECT_TRUE(loaded.empty()) << fail_at;
	}
	// The same reader without the error reads the disk.
	FailingSource source{disk, SIZE_MAX};
	ImageReader reader{read_failing, &source, disk.size()};
	Bytes loaded;
	DiskDamage damage;
	EXPECT_EQ(read_image(reader, "disk.img", "tonerip", 1, loaded, damage), IMAGE_LOADED);
	EXPECT_TRUE(loaded == disk);
}

// 0x800000 has the top bit of the 24 set and must give 8388608, not a negative number.
TEST(Point24, IsBigEndianAndUnsigned)
{
	struct Case {
		std::array<std::uint8_t, 3> bytes;
		int want;
	} cases[] = {
		{{0x00, 0x00, 0x00}, 0},       {{0x01, 0x02, 0x03}, 66051},    {{0x00, 0x30, 0x00}, 12288},
		{{0x80, 0x00, 0x00}, 8388608}, {{0xFF, 0xFF, 0xFF}, 16777215},
	};
	for (const Case &c : cases)
		EXPECT_EQ(read_point24(c.bytes), c.want);
}

// The rows fit 0x12000 + 18432 * top, with 18 segments more for a nonzero bank. Bank 2 lands where
// bank 1 does. Bank 1, top 2: 0x12000 + 20 * 18432 = 0x6C000.
TEST(WaveDataOffset, BankAndTopSegment)
{
	struct Case {
		int bank, top;
		long want;
	} cases[] = {
		{0, 0, 0x12000}, {0, 18, 0x63000}, {1, 0, 0x63000},
		{2, 0, 0x63000}, {1, 2, 0x6C000},  {1, 255, 5105664},
	};
	for (const Case &c : cases) {
		ToneRecord t{};
		t.wave_bank = static_cast<std::uint8_t>(c.bank);
		t.segment_top = static_cast<std::uint8_t>(c.top);
		EXPECT_EQ(wave_data_offset(t), c.want) << c.bank << "/" << c.top;
	}
}

// With d = number - 11, the rows fit d / 10 * 8 + d % 10, division truncating toward zero: 48
// gives 37, then 3 * 8 + 7 = 31. Last digits 9 and 0 aren't refused: 19 and 21 both give slot 8,
// so a slot in range doesn't prove the number was a proper one.
TEST(ToneNumbers, NumberToSlot)
{
	struct Case {
		int number, slot;
	} cases[] = {
		{11, 0},  {18, 7},  {21, 8},  {48, 31}, {19, 8}, {20, 9},  {29, 16},  {30, 17},
		{39, 24}, {40, 25}, {49, 32}, {10, -1}, {0, -9}, {99, 72}, {-5, -14},
	};
	for (const Case &c : cases)
		EXPECT_EQ(tone_number_to_slot(c.number), c.slot) << c.number;
	EXPECT_GT(tone_number_to_slot(INT_MAX), 1000000);
	// INT_MIN - 11 doesn't fit an int; a wrapped result could land on a wrong slot.
	EXPECT_LT(tone_number_to_slot(INT_MIN), -1000000);
}

TEST(ToneNumbers, EverySlotRoundTrips)
{
	for (int s = 0; s < TONE_SLOTS; s++) {
		ToneNumber n = slot_to_tone_number(s);
		EXPECT_EQ(tone_number_to_slot(n.group * 10 + n.position), s);
	}
	// The round trip alone would also accept group 1, position 9 for slot 8, since 19 maps back to
	// 8. These checks pin it to 21.
	EXPECT_EQ(slot_to_tone_number(8).group, 2);
	EXPECT_EQ(slot_to_tone_number(8).position, 1);
	EXPECT_EQ(slot_to_tone_number(31).group, 4);
	EXPECT_EQ(slot_to_tone_number(31).position, 8);
}

// The second argument counts bytes, not samples: 24576 is 0x6000, and the RIFF size is 36 more,
// 0x6024. The byte rate is 30000 * 2 = 60000, or 0xEA60.
TEST(WavHeader, WorkedExample)
{
	const Bytes want = {
		0x52, 0x49, 0x46, 0x46, 0x24, 0x60, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
		0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x30, 0x75, 0x00, 0x00, 0x60, 0xEA,
		0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x60, 0x00, 0x00,
	};
	WavHeader h = make_wav_header(30000, 24576);
	EXPECT_EQ(Bytes(h.begin(), h.end()), want);
}

// With no samples the RIFF size is still 36, the header bytes that follow that field.
TEST(WavHeader, PerFileFields)
{
	WavHeader h = make_wav_header(15000, 0);
	EXPECT_EQ(read_le32(h, 4), 36u);     // riff_size
	EXPECT_EQ(read_le32(h, 24), 15000u); // sample_rate
	EXPECT_EQ(read_le32(h, 28), 30000u); // byte_rate
	EXPECT_EQ(h[32], 2);                 // block_align
	EXPECT_EQ(h[34], 16);                // bits_per_sample
	EXPECT_EQ(read_le32(h, 40), 0u);     // data_size
}

// The name ends at a zero byte, or else loses its trailing blanks; blanks and both slashes that
// remain become underscores. Other bytes, control characters among them, pass unchanged.
TEST(FileBaseName, FromToneName)
{
	using namespace std::string_literals;
	struct Case {
		std::string field; // all 8 bytes
		std::string want;
	} cases[] = {
		{"PIANO   ", "PIANO"},    {"PIANO 1 ", "PIANO_1"},
		{" AB     ", "_AB"},      {"        ", "_"},     // the first character always stays
		{"STRINGS1", "STRINGS1"}, {"AB \0XYZW"s, "AB_"}, // blanks before a zero byte stay
		{"\0PIANO  "s, ""},       {"A/B     ", "A_B"},
		{"A\\B/  C ", "A_B___C"}, {"\x01\xFF.. \t  ", "\x01\xFF.._\t"},
	};
	for (const Case &c : cases) {
		// The memcpy below takes 8 bytes whatever the string's length, so a row of the wrong
		// length has to stop the test first.
		ASSERT_EQ(c.field.size(), 8u);
		ToneRecord t{};
		std::memcpy(t.name.data(), c.field.data(), 8);
		// The table holds the plain names; where Windows rules apply, the expected name goes
		// through the same adjustment.
		std::string want = windows_file_names() ? windows_safe_base_name(c.want) : c.want;
		EXPECT_EQ(tone_file_base_name(t, windows_file_names()), want)
			<< testing::PrintToString(c.field);
	}
}

// Leading white space, one sign, then digits up to the first other character. Text without digits
// gives 0, so the result can't tell "abc" from "0".
TEST(OperandNumber, ReadsLikeAtoiButSaturates)
{
	struct Case {
		const char *text;
		int want;
	} cases[] = {
		{"11", 11},
		{"  \t\n14", 14},
		{"+12", 12},
		{"-3", -3},
		{"12abc", 12},
		{"abc", 0},
		{"", 0},
		{"- 5", 0},
		{"2147483647", INT_MAX},
		{"4294967307", INT_MAX}, // would wrap to 11
		{"99999999999999999999999", INT_MAX},
		{"-2147483648", INT_MIN},
		{"-99999999999", INT_MIN},
	};
	for (const Case &c : cases)
		EXPECT_EQ(read_operand_number(c.text), c.want) << c.text;
}

} // namespace
