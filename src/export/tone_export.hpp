// Turning the tones of a disk image into WAV files in the current directory.
#pragma once

#include "image/disk_image.hpp"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// Output words per fwrite: 256 KiB on the stack, so that a stream call
// costs nothing per sample, a whole-bank tone takes two writes, and no
// memory is taken beyond the image's own buffer (the stack's pages stay
// from one tone to the next).  An even count keeps every block of a span
// on pair boundaries when the span starts on one.
inline constexpr int EXPORT_BLOCK_SAMPLES = 131072;

inline constexpr int RATE_30K = 30000;
inline constexpr int RATE_15K = 15000;

// The settings of an extraction run, as the command line left them.
struct ExtractionSettings {
	const char *image_path; // nullptr when neither -x nor -X was given
	int overwrite;          // -X: replace files of the chosen name
	int raw_mode;           // -r: whole segments, not start to end point
	const char *progname;   // for diagnostics
};

// Exports the tones named by argv[first_operand] onward.  Returns 0, or 1
// when no image was named, it cannot be opened, read or recognised, or a
// tone could not be written or was written from damaged sectors.
int run_extraction(const ExtractionSettings &settings, int argc, char *const argv[], int first_operand);

// Exports the slots first to last; returns the number of failed tones.
// damage lists the image's sectors that could not be read well.
int extract_tone_range(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		       const DiskDirectory &dir, int first, int last, const ExtractionSettings &settings);

// Exports one slot, passing over empty slots, subtones, slots outside the
// directory and tones whose both names are taken.  Returns 0, or 1 when
// the tone was announced but its file could not be written, or was
// written with samples from damaged sectors (a warning says which).
int extract_tone(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		 const DiskDirectory &dir, int slot, const ExtractionSettings &settings);

// A tone name made fit for a file name in the current directory.
std::string tone_file_base_name(const ToneRecord &tone);

// An operand number read as atoi reads it (white space, a sign, digits up
// to the first other character, 0 when none), but held to the int range
// so that a huge number selects nothing instead of wrapping.
int read_operand_number(std::string_view text);
