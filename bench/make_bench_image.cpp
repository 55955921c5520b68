// Writes the two images the benchmark runs on:
//
//   full disk  737,280 bytes, 32 tones, each covering all 18 segments of
//              its bank (the 16 tones of a bank share those segments), so
//              `tonerip -X -r image 11-48` writes 32 files of 442,412 bytes;
//   long tone  one tone of 255 segments, the largest a record can name,
//              for the peak memory of a single big wave buffer.
//
// The samples are a pseudo-random stream, so every nibble pattern of the
// packed bytes occurs and nothing gets to take a shortcut on zeros.
#include "image_builder.hpp"

#include "image/disk_image.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int BANK_SEGMENTS = 18;
constexpr int TONES_PER_BANK = TONE_SLOTS / 2;
constexpr int LONG_SEGMENTS = 255;
constexpr std::uint16_t CODE_MASK = 0xFFF;

// A small linear congruential generator: the same image on every run.
std::vector<std::uint16_t> sample_codes(std::size_t count, std::uint32_t seed)
{
	std::vector<std::uint16_t> codes(count);
	for (std::uint16_t &c : codes) {
		seed = seed * 1664525u + 1013904223u;
		c = static_cast<std::uint16_t>(seed >> 16 & CODE_MASK);
	}
	return codes;
}

std::string tone_name(int slot)
{
	ToneNumber n = slot_to_tone_number(slot);
	return "BENCH" + std::to_string(n.group) + std::to_string(n.position);
}

ToneFields whole_bank_tone(int slot, int bank, int segments)
{
	ToneFields t;
	t.name = tone_name(slot);
	t.wave_bank = bank;
	t.segment_count = segments;
	t.end_point = static_cast<std::uint32_t>(segments * SEGMENT_SAMPLES);
	return t;
}

DiskImageBytes full_disk()
{
	DiskImageBytes img = blank_image("S550", "BENCHMARK", FULL_DISK_BYTES);
	for (int slot = 0; slot < TONE_SLOTS; slot++) {
		int bank = slot / TONES_PER_BANK;
		ToneFields t = whole_bank_tone(slot, bank, BANK_SEGMENTS);
		set_tone(img, slot, t);
		if (slot % TONES_PER_BANK == 0)
			put_tone_samples(img, t, sample_codes(BANK_SEGMENTS * SEGMENT_SAMPLES, 1u + bank));
	}
	return img;
}

DiskImageBytes long_tone()
{
	DiskImageBytes img = blank_image("S550", "LONG TONE");
	ToneFields t = whole_bank_tone(0, 0, LONG_SEGMENTS);
	set_tone(img, 0, t);
	put_tone_samples(img, t, sample_codes(LONG_SEGMENTS * SEGMENT_SAMPLES, 3u));
	return img;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: %s full-disk.img long-tone.img\n", argv[0]);
		return 1;
	}
	DiskImageBytes disk = full_disk();
	if (disk.size() != FULL_DISK_BYTES) {
		std::fprintf(stderr, "%s: the full disk came out %zu bytes\n", argv[0], disk.size());
		return 1;
	}
	write_file(argv[1], disk);
	write_file(argv[2], long_tone());
	return 0;
}
