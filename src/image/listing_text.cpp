// The words of the -l listing.  Every piece is formatted into memory; who
// prints it, and where, is up to the caller.
#include "image/listing_text.hpp"

#include "image/shown_name.hpp"

#include <cstdio>

namespace {

// Room for the longest tone line: eight-digit points, three-digit
// segment fields and an 8-byte name.
constexpr std::size_t TONE_LINE_BYTES = 128;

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

std::string listing_name_text(const DiskDirectory &dir, bool terminal)
{
	return " '" + shown_field(dir.disk_name, terminal) + "'\n";
}

std::string listing_tone_line(int slot, const ToneRecord &t, bool terminal)
{
	ToneNumber n = slot_to_tone_number(slot);
	std::string name = shown_field(t.name, terminal);
	char line[TONE_LINE_BYTES];

	// Both tone-kind words are nine characters wide, so the rate word
	// stands in the same column on every line.
	std::snprintf(line, sizeof line, "%d%d: '%s' %s %s, bank: %c, S:%06ld, E:%06ld, L:%06ld (%d,%d)\n",
		      n.group, n.position, name.c_str(), t.subtone != 0 ? "subtone, " : "origtone,",
		      t.rate_flag != 0 ? "15kHz" : "30kHz", t.wave_bank != 0 ? 'B' : 'A',
		      static_cast<long>(read_point24(t.start_point)),
		      static_cast<long>(read_point24(t.end_point)),
		      static_cast<long>(read_point24(t.loop_point)), t.segment_top, t.segment_count);
	return line;
}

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
