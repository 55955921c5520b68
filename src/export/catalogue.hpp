// The catalogue of a library: one tab-separated line for every used slot
// of every disk, after one header line, as tonerip -c prints it and as
// catalogue.tsv holds it.  The shells read the disks and say where each
// was found; the words of every column are made here.
#pragma once

#include "image/disk_geometry.hpp"
#include "image/disk_image.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The file a library export writes beside its disk folders.
inline constexpr const char *CATALOGUE_FILE_NAME = "catalogue.tsv";

// What the catalogue says of one disk, taken from its raw image: small
// enough to keep for every disk of a large library once the image is gone.
struct CatalogueDisk {
	DiskType type = DISK_UNKNOWN;
	bool listed = false; // the disk name and the directory were read
	DiskDirectory dir{};
	// The warning of each original tone that tonerip -x 11-48 gives;
	// empty for a sound tone and for every other slot.
	std::array<std::string, TONE_SLOTS> tone_warnings;
	std::string disk_warning; // that of tonerip -l, empty for a sound disk
};

// Where a disk was found: the path given or found, the name of its folder
// in a library export, and the paths of the other files that hold the
// same raw image.
struct CataloguePlace {
	std::string path;
	std::string folder;
	std::vector<std::string> other_paths;
};

// Reads what the catalogue says of the disk.  A disk of DISK_UNKNOWN is
// no disk: the shells refuse it with not_a_disk_reason instead.
CatalogueDisk catalogue_disk(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage);

// The reason a file that holds none of the samplers' disks is refused, as
// the page words it: "not a disk image of these samplers (raw, HFE, ...)".
std::string not_a_disk_reason();

// The header line, with its line feed.
std::string catalogue_header();

// The disk's lines, each with its line feed: one per used slot, or one
// with the disk's columns alone when it holds no tone or no directory
// could be read.  Names and paths are shown as shown_name shows them for
// a terminal or not; then a backslash, tab, line feed or carriage return
// in any cell is written as \\, \t, \n or \r, so that a line is always a
// line and a cell a cell.  The other paths share one cell, each ended by
// a line feed but the last.
std::string catalogue_lines(const CataloguePlace &place, const CatalogueDisk &disk, bool terminal);

// A MIDI note as a musician reads it, with its number: 69 is "A4 (69)",
// middle C (60) "C4 (60)".  A byte of 128 and up is no note: "none" (the
// tone then plays at middle C).
std::string key_text(std::uint8_t key);

// How a tone plays past its loop point: "forward", "alternate",
// "one-shot", "reverse", or "none" for any other loop mode byte.
const char *loop_mode_word(std::uint8_t loop_mode);

// The length of the span tonerip -x writes of the tone, in seconds, to
// two decimals, halves rounded up: "0.82".
std::string span_seconds_text(const ToneRecord &tone);
