// The text of the -l listing, made from what the readers found.  The
// command line prints it; the web page shows the same words.
#pragma once

#include "image/disk_image.hpp"

#include <array>
#include <string>

// The kind word and " disk", as the listing's first line begins:
// "S-550 disk", or "Unknown disk" for DISK_UNKNOWN and any other value.
std::string listing_kind_text(DiskType type);

// The rest of the first line once the directory is read: the quoted disk
// name and the line feed, " 'TONERIP DEMO'\n".
std::string listing_name_text(const DiskDirectory &dir, bool terminal);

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

// The line of a used slot, with its line feed:
// "11: 'SINE A4 ' origtone, 30kHz, bank: A, S:000000, E:024576, L:012288 (0,2)\n".
// Names are shown as shown_field shows them for a terminal or not.
std::string listing_tone_line(int slot, const ToneRecord &tone, bool terminal);

// The whole listing as tonerip -l prints it: the kind, then with a
// directory (nullptr when none was read) the disk name and the line of
// each used slot, then an empty line.
std::string listing_text(DiskType type, const DiskDirectory *dir, bool terminal);
