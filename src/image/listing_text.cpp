// The words of the -l listing.  Every piece is formatted into memory; who
// prints it, and where, is up to the caller.
#include "image/listing_text.hpp"

#include "image/shown_name.hpp"

#include <cstdio>

namespace {

// Room for a point of up to eight digits (at least six are shown) and
// its terminating zero.
constexpr std::size_t POINT_TEXT_BYTES = 16;
// The width of "origtone," and of "subtone, ".
constexpr std::size_t TONE_KIND_COLUMN = 9;

const char *kind_word(DiskType type)
{
	switch (type) {
	case DISK_S50:
		return "S-50";
	case DISK_S550:
		return "S-550";
	case DISK_S330:
		return "S-330";
	case DISK_W30:
		return "W-30";
	default:
		return "Unknown";
	}
}

} // namespace

std::string listing_kind_text(DiskType type)
{
	return std::string(kind_word(type)) + " disk";
}

ListingToneFields listing_tone_fields(int slot, const ToneRecord &t, bool terminal)
{
	auto point = [](const std::array<std::uint8_t, POINT_BYTES> &p) {
		char digits[POINT_TEXT_BYTES];
		std::snprintf(digits, sizeof digits, "%06d", read_point24(p));
		return std::string(digits);
	};
	return {tone_number_text(slot),
		shown_field(t.name, terminal),
		t.subtone != 0 ? "subtone" : "origtone",
		t.rate_flag != 0 ? "15kHz" : "30kHz",
		t.wave_bank != 0 ? "B" : "A",
		point(t.start_point),
		point(t.end_point),
		point(t.loop_point),
		std::to_string(t.segment_top),
		std::to_string(t.segment_count)};
}

namespace {

// The rest of the first line once the directory is read: the quoted disk
// name and the line feed, " 'TONERIP DEMO'\n".
std::string listing_name_text(const DiskDirectory &dir, bool terminal)
{
	return " '" + shown_field(dir.disk_name, terminal) + "'\n";
}

// The line of a used slot, with its line feed:
// "11: 'SINE A4 ' origtone, 30kHz, bank: A, S:000000, E:024576, L:012288 (0,2)\n".
// Names are shown as shown_field shows them for a terminal or not.
std::string listing_tone_line(int slot, const ToneRecord &t, bool terminal)
{
	ListingToneFields f = listing_tone_fields(slot, t, terminal);
	// Both tone-kind words with their comma are padded to nine
	// characters, so the rate word stands in the same column on every
	// line.
	std::string kind = f[LISTING_KIND] + ",";
	kind.resize(TONE_KIND_COLUMN, ' ');
	return f[LISTING_NUMBER] + ": '" + f[LISTING_NAME] + "' " + kind + " " + f[LISTING_RATE] +
	       ", bank: " + f[LISTING_BANK] + ", S:" + f[LISTING_START] + ", E:" + f[LISTING_END] +
	       ", L:" + f[LISTING_LOOP] + " (" + f[LISTING_SEGMENT_TOP] + "," + f[LISTING_SEGMENT_COUNT] +
	       ")\n";
}

} // namespace

std::string listing_text(DiskType type, const DiskDirectory *dir, bool terminal)
{
	std::string text = listing_kind_text(type);
	if (dir != nullptr) {
		text += listing_name_text(*dir, terminal);
		for (int s = 0; s < TONE_SLOTS; s++)
			if (dir->tones[s].segment_count != 0)
				text += listing_tone_line(s, dir->tones[s], terminal);
	}
	return text + "\n";
}
