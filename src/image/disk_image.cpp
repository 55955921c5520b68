// Reading the kind, the disk name and the tone directory of an image.
#include "image/disk_image.hpp"

#include <cstdint>
#include <cstring>

namespace {

struct KindSignature {
	char bytes[SIGNATURE_BYTES + 1];
	DiskType type;
};

// The S-50 signature carries a hyphen, the later two models' do not.
constexpr KindSignature SIGNATURES[] = {
	{"S-50", DISK_S50},
	{"S550", DISK_S550},
	{"S330", DISK_S330},
};

// Record byte positions.
constexpr std::size_t REC_NAME = 0;
constexpr std::size_t REC_SUBTONE = 10;
constexpr std::size_t REC_RATE_FLAG = 11;
constexpr std::size_t REC_WAVE_BANK = 13;
constexpr std::size_t REC_SEGMENT_TOP = 14;
constexpr std::size_t REC_SEGMENT_COUNT = 15;
constexpr std::size_t REC_START_POINT = 16;
constexpr std::size_t REC_END_POINT = 19;
constexpr std::size_t REC_LOOP_POINT = 22;

// Reads count whole items of size bytes at an absolute offset; 0 when
// all of them arrived.  A seek past the end succeeds and the short read
// that follows is how a truncated image shows.
int read_at(std::FILE *image, long offset, void *buf, std::size_t size, std::size_t count)
{
	if (std::fseek(image, offset, SEEK_SET) != 0)
		return 1;
	return std::fread(buf, size, count, image) == count ? 0 : 1;
}

template <std::size_t N>
std::array<std::uint8_t, N> copy_field(std::span<const std::uint8_t, TONE_RECORD_BYTES> bytes, std::size_t at)
{
	std::array<std::uint8_t, N> field;
	std::memcpy(field.data(), bytes.data() + at, N);
	return field;
}

} // namespace

DiskType disk_type_of(std::span<const std::uint8_t> head)
{
	if (head.size() < HEAD_BYTES)
		return DISK_UNKNOWN;
	for (std::size_t i = 0; i < SIGNATURE_OFFSET; i++)
		if (head[i] != 0)
			return DISK_UNKNOWN;
	for (const KindSignature &sig : SIGNATURES)
		if (std::memcmp(head.data() + SIGNATURE_OFFSET, sig.bytes, SIGNATURE_BYTES) == 0)
			return sig.type;
	return DISK_UNKNOWN;
}

DiskType detect_disk_type(std::FILE *image)
{
	std::uint8_t head[HEAD_BYTES];

	std::rewind(image);
	std::size_t got = std::fread(head, 1, HEAD_BYTES, image);
	return disk_type_of(std::span<const std::uint8_t>(head, got));
}

ToneRecord parse_tone_record(std::span<const std::uint8_t, TONE_RECORD_BYTES> bytes)
{
	ToneRecord t;
	t.name = copy_field<TONE_NAME_BYTES>(bytes, REC_NAME);
	t.subtone = bytes[REC_SUBTONE];
	t.rate_flag = bytes[REC_RATE_FLAG];
	t.wave_bank = bytes[REC_WAVE_BANK];
	t.segment_top = bytes[REC_SEGMENT_TOP];
	t.segment_count = bytes[REC_SEGMENT_COUNT];
	t.start_point = copy_field<POINT_BYTES>(bytes, REC_START_POINT);
	t.end_point = copy_field<POINT_BYTES>(bytes, REC_END_POINT);
	t.loop_point = copy_field<POINT_BYTES>(bytes, REC_LOOP_POINT);
	return t;
}

int load_directory(std::FILE *image, DiskDirectory &dir)
{
	std::uint8_t records[TONE_SLOTS][TONE_RECORD_BYTES];

	std::rewind(image); // also clears end-of-file and error
	if (read_at(image, DISK_NAME_OFFSET, dir.disk_name.data(), 1, DISK_NAME_BYTES) != 0)
		return 1;
	if (read_at(image, DIRECTORY_OFFSET, records, TONE_RECORD_BYTES, TONE_SLOTS) != 0)
		return 1;
	for (int s = 0; s < TONE_SLOTS; s++)
		dir.tones[s] = parse_tone_record(records[s]);
	return 0;
}

int read_point24(std::span<const std::uint8_t, POINT_BYTES> b)
{
	return b[0] << 16 | b[1] << 8 | b[2];
}

long wave_data_offset(const ToneRecord &tone)
{
	long base = tone.wave_bank != 0 ? BANK_B_OFFSET : BANK_A_OFFSET;
	return base + static_cast<long>(tone.segment_top) * SEGMENT_BYTES;
}

int tone_number_to_slot(int number)
{
	// In 64 bits so that INT_MIN - 11 cannot overflow; the result is
	// within a tenth of the input's range and always fits an int.
	std::int64_t m = static_cast<std::int64_t>(number) - 11;
	return static_cast<int>(m / 10 * 8 + m % 10);
}

ToneNumber slot_to_tone_number(int slot)
{
	return ToneNumber{slot / 8 + 1, slot % 8 + 1};
}
