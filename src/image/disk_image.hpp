// Layout of a Roland S-50 / S-550 / S-330 / W-30 disk image and the
// readers for it.
//
// The four samplers share one floppy layout: a kind signature at the
// start, a 12-byte disk name, a directory of 32 tone records and two wave
// banks of packed 12-bit samples.  An image file is read into memory once;
// every reader here is a pure function over its bytes and checks each
// region against their length.
#pragma once

#include "image/disk_geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// A whole sampler floppy is FULL_DISK_BYTES, 737,280 bytes: the disk's
// geometry is named once, in disk_geometry.hpp.

// Bytes 0-3 are zero; bytes 4-7 carry the kind signature.
inline constexpr std::size_t SIGNATURE_OFFSET = 4;
inline constexpr std::size_t KIND_SIGNATURE_BYTES = 4;
inline constexpr std::size_t HEAD_BYTES = 8;

// The disk name sits three bytes past 0x10C30, inside the system area
// that the sampler reserves for its own parameters.
inline constexpr std::size_t DISK_NAME_OFFSET = 0x10C33;
inline constexpr std::size_t DISK_NAME_BYTES = 12;

inline constexpr std::size_t DIRECTORY_OFFSET = 0x10E00;
inline constexpr int TONE_SLOTS = 32;
inline constexpr std::size_t TONE_RECORD_BYTES = 128;

// Two banks of wave segments; their bases lie room for 18 segments apart.
inline constexpr std::size_t BANK_A_OFFSET = 0x12000;
inline constexpr std::size_t BANK_B_OFFSET = 0x63000;
inline constexpr std::size_t SEGMENT_BYTES = 0x4800;
inline constexpr int SEGMENT_SAMPLES = 0x3000;

// A record's first segment and its count are bytes, so no record reaches
// past bank B's base plus 510 segments: nothing of a raw image behind
// that is ever needed.
inline constexpr int MAX_SEGMENT_FIELD = 255;
inline constexpr std::size_t IMAGE_REACH_BYTES = BANK_B_OFFSET + 2 * MAX_SEGMENT_FIELD * SEGMENT_BYTES;

inline constexpr std::size_t POINT_BYTES = 3;
inline constexpr std::size_t TONE_NAME_BYTES = 8;

// How the sampler plays a tone past its loop point (the record's loop
// mode byte).  A reverse tone plays backwards from its end point once; it
// is not a backward loop.  Other values mean no loop.
inline constexpr std::uint8_t LOOP_FORWARD = 0;
inline constexpr std::uint8_t LOOP_ALTERNATE = 1; // forward and back
inline constexpr std::uint8_t LOOP_ONE_SHOT = 2;
inline constexpr std::uint8_t LOOP_REVERSE = 3;

enum DiskType : int {
	DISK_S50 = 0,
	DISK_S550 = 1,
	DISK_S330 = 2,
	DISK_UNKNOWN = 3,
	// The W-30 keeps its tones in the S-550's layout; its song data is
	// not read.
	DISK_W30 = 4,
};

// One 128-byte directory entry, decoded field by field from its bytes.
// The entry is the sampler's tone parameters in the order of their MIDI
// map; of the playback parameters only the original key and the loop mode
// are kept, for a software sampler to play the tone again.
struct ToneRecord {
	std::array<std::uint8_t, TONE_NAME_BYTES> name; // blank-filled, no NUL
	std::uint8_t subtone;                           // nonzero: a subtone
	std::uint8_t rate_flag;                         // nonzero: 15 kHz
	std::uint8_t original_key;                      // MIDI note of the recorded pitch
	std::uint8_t wave_bank;                         // nonzero: bank B
	std::uint8_t segment_top;                       // first segment in bank
	std::uint8_t segment_count;                     // 0: empty slot
	std::array<std::uint8_t, POINT_BYTES> start_point;
	std::array<std::uint8_t, POINT_BYTES> end_point;
	std::array<std::uint8_t, POINT_BYTES> loop_point;
	std::uint8_t loop_mode; // LOOP_FORWARD and the rest
};

// The disk name and tone directory of one image, filled by load_directory.
struct DiskDirectory {
	std::array<std::uint8_t, DISK_NAME_BYTES> disk_name;
	std::array<ToneRecord, TONE_SLOTS> tones;
};

struct ToneNumber {
	int group;    // 1 to 4
	int position; // 1 to 8
};

// The kind of an image from its first eight bytes (fewer: DISK_UNKNOWN).
DiskType detect_disk_type(std::span<const std::uint8_t> image);

// What an image holds as a disk: its kind, and its directory when the
// kind is known and the image holds the directory whole.  A kind of
// DISK_UNKNOWN is no sampler disk; a sampler disk without a directory was
// cut off before it.
struct DiskReading {
	DiskType type = DISK_UNKNOWN;
	std::optional<DiskDirectory> dir;
};
DiskReading read_disk(std::span<const std::uint8_t> image);

// Reads the disk name and the 32 tone records; false when either region
// is not wholly in the image (the name may then be read all the same).
bool load_directory(std::span<const std::uint8_t> image, DiskDirectory &dir);

// A big-endian 24-bit point: 0 to 16,777,215.
int read_point24(std::span<const std::uint8_t, POINT_BYTES> bytes);

// Whether a slot holds a tone of its own samples: it is used and not a
// subtone, which plays the samples of another.  Only these are exported.
bool is_original_tone(const ToneRecord &tone);

// Image offset of the first wave segment of a tone.
std::size_t wave_data_offset(const ToneRecord &tone);

// Slot of a two-digit tone number (11 -> 0, 48 -> 31).  Any int is
// accepted; numbers that are no tone number give a slot outside 0-31 or
// the slot of another number.
int tone_number_to_slot(int number);

// The two digits of a slot's tone number; slot must be 0 to 31.
ToneNumber slot_to_tone_number(int slot);

// A slot's tone number as the listing and the messages write it: "11".
std::string tone_number_text(int slot);
