// The -x and -X modes: the tones of a disk image written as WAV files in
// the current directory.
#pragma once

#include "cli/files_written.hpp"
#include "image/disk_geometry.hpp"
#include "image/disk_image.hpp"

#include <cstdint>
#include <span>

// The settings of an extraction run, as the command line left them.
struct ExtractionSettings {
	const char *image_path = nullptr; // nullptr when neither -x nor -X was given
	bool overwrite = false;           // -X: replace files of the chosen name
	bool raw_mode = false;            // -r: whole segments, not start to end point
	bool smpl_chunk = false;          // -s: a "smpl" chunk with the key and the loop
	const char *progname = "tonerip"; // for diagnostics
	// -a: the folder the files go into, none of them announced on
	// standard output; nullptr for the current directory.
	const char *folder = nullptr;
};

// Exports the tones named by argv[first_operand] onward.  Returns 0, or 1
// when no image was named, it cannot be opened, read or recognised, or a
// tone could not be written or was written from damaged sectors.
int run_extraction(const ExtractionSettings &settings, int argc, char *const argv[], int first_operand);

// Exports the slots first to last; returns the number of failed tones.
// damage lists the image's sectors that could not be read well.  files
// is the image this run reads and the files it has written, which the
// run keeps: without them -X could replace the image or a file of
// another tone of the same run.  A run into a folder of its own, which
// holds nothing of it yet, needs none.
int extract_tone_range(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		       const DiskDirectory &dir, int first, int last, const ExtractionSettings &settings,
		       RunFiles *files = nullptr);
