// The text of the -l listing, made from what the readers found.  The
// command line prints it; the web page shows the same words.
#pragma once

#include "image/disk_image.hpp"

#include <array>
#include <string>

// The kind word and " disk", as the listing's first line begins:
// "S-550 disk", or "Unknown disk" for DISK_UNKNOWN and any other value.
std::string listing_kind_text(DiskType type);

// The fields of a used slot's line, in the line's order, as it shows
// them: "11", "SINE A4 ", "origtone", "30kHz", "A", "000000", "024576",
// "012288", "0", "2".
enum ListingToneField : int {
	LISTING_NUMBER,
	LISTING_NAME,
	LISTING_KIND,
	LISTING_RATE,
	LISTING_BANK,
	LISTING_START,
	LISTING_END,
	LISTING_LOOP,
	LISTING_SEGMENT_TOP,
	LISTING_SEGMENT_COUNT,
	LISTING_TONE_FIELDS,
};
using ListingToneFields = std::array<std::string, LISTING_TONE_FIELDS>;
ListingToneFields listing_tone_fields(int slot, const ToneRecord &tone, bool terminal);

// The whole listing as tonerip -l prints it: the kind, then with a
// directory (nullptr when none was read) the disk name and the line of
// each used slot, then an empty line.
std::string listing_text(DiskType type, const DiskDirectory *dir, bool terminal);
