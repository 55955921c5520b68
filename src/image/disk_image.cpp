// Reading the kind, the disk name and the tone directory of an image.
#include "image/disk_image.hpp"

#include <cstdint>
#include <cstring>

namespace {

// A signature and the kind it stands for. The extra byte takes the literal's terminating zero;
// only the four bytes before it are compared.
struct KindSignature {
	char bytes[KIND_SIGNATURE_BYTES + 1];
	DiskType type;
};

// The S-50 and W-30 signatures carry a hyphen, the S-550's and S-330's
// do not.
constexpr KindSignature SIGNATURES[] = {
	{"S-50", DISK_S50},
	{"S550", DISK_S550},
	{"S330", DISK_S330},
	{"W-30", DISK_W30},
};

// Record byte positions.
constexpr std::size_t REC_NAME = 0;
constexpr std::size_t REC_SUBTONE = 10;
constexpr std::size_t REC_RATE_FLAG = 11;
constexpr std::size_t REC_ORIGINAL_KEY = 12;
constexpr std::size_t REC_WAVE_BANK = 13;
constexpr std::size_t REC_SEGMENT_TOP = 14;
constexpr std::size_t REC_SEGMENT_COUNT = 15;
constexpr std::size_t REC_START_POINT = 16;
constexpr std::size_t REC_END_POINT = 19;
constexpr std::size_t REC_LOOP_POINT = 22;
constexpr std::size_t REC_LOOP_MODE = 25;

// Copies N bytes from position at of the record. at + N must not pass the record's end, as nothing
// here checks it; the furthest use, the loop point, ends at byte 25.
template <std::size_t N>
std::array<std::uint8_t, N> copy_field(std::span<const std::uint8_t, TONE_RECORD_BYTES> bytes, std::size_t at)
{
	std::array<std::uint8_t, N> field;
	std::memcpy(field.data(), bytes.data() + at, N);
	return field;
}

// Decodes one directory entry from its 128 bytes.
ToneRecord parse_tone_record(std::span<const std::uint8_t, TONE_RECORD_BYTES> bytes)
{
	ToneRecord t;
	t.name = copy_field<TONE_NAME_BYTES>(bytes, REC_NAME);
	t.subtone = bytes[REC_SUBTONE];
	t.rate_flag = bytes[REC_RATE_FLAG];
	t.original_key = bytes[REC_ORIGINAL_KEY];
	t.wave_bank = bytes[REC_WAVE_BANK];
	t.segment_top = bytes[REC_SEGMENT_TOP];
	t.segment_count = bytes[REC_SEGMENT_COUNT];
	t.start_point = copy_field<POINT_BYTES>(bytes, REC_START_POINT);
	t.end_point = copy_field<POINT_BYTES>(bytes, REC_END_POINT);
	t.loop_point = copy_field<POINT_BYTES>(bytes, REC_LOOP_POINT);
	t.loop_mode = bytes[REC_LOOP_MODE];
	return t;
}

} // namespace

DiskType detect_disk_type(std::span<const std::uint8_t> head)
{
	// Checked first, as the loop and the compare below read all of these bytes.
	if (head.size() < HEAD_BYTES)
		return DISK_UNKNOWN;
	for (std::size_t i = 0; i < SIGNATURE_OFFSET; i++)
		if (head[i] != 0)
			return DISK_UNKNOWN;
	for (const KindSignature &sig : SIGNATURES)
		if (std::memcmp(head.data() + SIGNATURE_OFFSET, sig.bytes, KIND_SIGNATURE_BYTES) == 0)
			return sig.type;
	return DISK_UNKNOWN;
}

DiskReading read_disk(std::span<const std::uint8_t> image)
{
	DiskReading reading;
	reading.type = detect_disk_type(image);
	DiskDirectory dir;
	// load_directory can fill the name and still fail, so it works on a local copy; reading.dir is
	// set only from a complete directory.
	if (reading.type != DISK_UNKNOWN && load_directory(image, dir))
		reading.dir = dir;
	return reading;
}

bool load_directory(std::span<const std::uint8_t> image, DiskDirectory &dir)
{
	if (image.size() < DISK_NAME_OFFSET + DISK_NAME_BYTES)
		return false;
	// Copied before the directory's length is checked, so an image cut off between the two still
	// yields its name, along with false.
	std::memcpy(dir.disk_name.data(), image.data() + DISK_NAME_OFFSET, DISK_NAME_BYTES);
	if (image.size() < DIRECTORY_OFFSET + TONE_SLOTS * TONE_RECORD_BYTES)
		return false;
	for (int s = 0; s < TONE_SLOTS; s++) {
		// Slot 31 starts at 0x11D80 and ends at 0x11E00, short of bank A.
		std::size_t at = DIRECTORY_OFFSET + static_cast<std::size_t>(s) * TONE_RECORD_BYTES;
		dir.tones[s] = parse_tone_record(image.subspan(at).first<TONE_RECORD_BYTES>());
	}
	return true;
}

int read_point24(std::span<const std::uint8_t, POINT_BYTES> b)
{
	// The bytes widen to int before the shift, so nothing is lost: 00 60 00 gives 24,576.
	return b[0] << 16 | b[1] << 8 | b[2];
}

std::size_t wave_data_offset(const ToneRecord &tone)
{
	// Segment 2 of bank A lies at 0x12000 + 2 * 0x4800 = 0x1B000. segment_top can be as high as
	// 255, so the offset may lie past the end of the image.
	std::size_t base = tone.wave_bank != 0 ? BANK_B_OFFSET : BANK_A_OFFSET;
	return base + static_cast<std::size_t>(tone.segment_top) * SEGMENT_BYTES;
}

int tone_number_to_slot(int number)
{
	// In 64 bits so that INT_MIN - 11 cannot overflow; the result is
	// within a tenth of the input's range and always fits an int.
	std::int64_t m = static_cast<std::int64_t>(number) - 11;
	// Tens count groups of eight: 23 gives m = 12 and slot 8 + 2 = 10. 19 gives slot 8, the same
	// as 21, and 10 gives -1.
	return static_cast<int>(m / 10 * 8 + m % 10);
}

ToneNumber slot_to_tone_number(int slot)
{
	// The inverse for slots 0 to 31: slot 10 gives group 2, position 3.
	return ToneNumber{slot / 8 + 1, slot % 8 + 1};
}

std::string tone_number_text(int slot)
{
	ToneNumber n = slot_to_tone_number(slot);
	return std::to_string(n.group) + std::to_string(n.position);
}

bool is_original_tone(const ToneRecord &t)
{
	// An empty slot is ruled out by its count alone, whatever its other bytes hold.
	return t.segment_count != 0 && t.subtone == 0;
}
