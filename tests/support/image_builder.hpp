// A readable builder for synthetic sampler disk images, shared by the
// tests, the fuzz seed generator, the demo disk and the benchmark.
//
//   DiskImageBytes img = blank_image("S550", "DEMO DISK 01");
//   ToneFields piano{.name = "PIANO", .segment_count = 1, .end_point = 12288};
//   set_tone(img, 0, piano);
//   put_tone_samples(img, piano, {0x000, 0x800, 0xABC, 0xFFF});
//   write_file("disk.img", img);
#pragma once

#include "image/disk_image.hpp"
#include "image/little_endian.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using DiskImageBytes = std::vector<std::uint8_t>;

// The least an image must hold for its directory to be read.
inline constexpr std::size_t DIRECTORY_END = 0x11E00;

struct ToneFields {
	// Stored as given, then filled with blanks to 8 bytes; a name with a
	// zero byte in it must be built with an explicit length.
	std::string name = "";
	int subtone = 0;
	int rate_flag = 0;
	int original_key = 0; // a MIDI note
	int wave_bank = 0;
	int segment_top = 0;
	int segment_count = 1;
	std::uint32_t start_point = 0;
	std::uint32_t end_point = 0;
	std::uint32_t loop_point = 0;
	int loop_mode = 0; // LOOP_FORWARD and the rest
};

// Four zero bytes, the 4-byte signature and the disk name (filled with
// blanks to 12 bytes), in an image of at least size bytes.
DiskImageBytes blank_image(std::string_view signature = "S550", std::string_view disk_name = "",
			   std::size_t size = DIRECTORY_END);

// Writes the 128-byte directory record of a slot.
void set_tone(DiskImageBytes &img, int slot, const ToneFields &tone);

// Packs 12-bit codes two to three bytes at an image offset, growing the
// image as needed.  An odd count leaves the last pair's odd half zero.
void put_samples(DiskImageBytes &img, std::size_t offset, std::span<const std::uint16_t> codes);

// put_samples at the start of a tone's wave data.
void put_tone_samples(DiskImageBytes &img, const ToneFields &tone, std::span<const std::uint16_t> codes);

// Makes the image hold all of a tone's segments (zero-filled if new).
void cover_tone(DiskImageBytes &img, const ToneFields &tone);

// The image offset of a tone's first segment.
std::size_t tone_data_offset(const ToneFields &tone);

// Where a WAV header keeps its two size fields: the RIFF size (the file
// less its first 8 bytes) and the data size (the file less the header of
// 44 bytes: the RIFF preamble, "WAVE", the fmt chunk and the data chunk's
// own 8 bytes).
inline constexpr std::size_t WAV_RIFF_SIZE_AT = 4;
inline constexpr std::size_t WAV_RIFF_PREAMBLE_BYTES = 8;
inline constexpr std::size_t WAV_DATA_SIZE_AT = 40;
inline constexpr std::size_t EXPECTED_WAV_HEADER_BYTES = 44;

// The expected file: a 44-byte 16-bit mono header and codes << 4, LE.
std::vector<std::uint8_t> expected_wav(std::uint32_t rate, std::span<const std::uint16_t> codes);

// What a "smpl" chunk holds for a file at rate: its unity note and its
// loop (type 0 forward, 1 alternating), the loop's end inclusive.
inline constexpr int SMPL_NO_LOOP = -1;
struct SmplFields {
	std::uint32_t rate;
	int note;
	int loop_type; // SMPL_NO_LOOP, 0 or 1
	std::uint32_t loop_start, loop_end;
};

// expected_wav with that chunk behind the samples, counted in the RIFF
// size, and spelled out field by field as the RIFF format defines it.
std::vector<std::uint8_t> expected_smpl_wav(const SmplFields &smpl, std::span<const std::uint16_t> codes);

void write_file(const std::string &path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> read_file(const std::string &path);

// n pseudo-random bytes, the same for a seed on every host: a disk of
// them shows a sector put in the wrong place.
std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n, std::uint32_t seed);
