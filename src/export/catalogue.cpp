// The catalogue's columns and their words.
#include "export/catalogue.hpp"

#include "export/export_plan.hpp"
#include "export/tone_wav.hpp"
#include "image/container/image_formats.hpp"
#include "image/disk_damage.hpp"
#include "image/listing_text.hpp"
#include "image/shown_name.hpp"

#include <cstdio>

namespace {

// Turns one disk image into tab-separated catalogue text. catalogue_disk reads the image and
// gathers its kind, directory and warnings into a CatalogueDisk; catalogue_lines later formats
// that record without needing the image. Each line starts as an array of cells indexed by Column,
// is filled with the disk's cells and then a tone's, and is escaped and joined last. The header
// comes from COLUMNS, so its order and that of Column must agree.
constexpr int SEMITONES_PER_OCTAVE = 12;
// MIDI note 0 is C in octave -1, so that middle C, 60, is C4.
constexpr int OCTAVE_OF_NOTE_ZERO = -1;
constexpr int MIDI_NOTE_MAX = 127;
// Indexed by the key modulo 12, so the list has to start at C, the name of note 0.
constexpr const char *NOTE_NAMES[SEMITONES_PER_OCTAVE] = {"C",  "C#", "D",  "D#", "E",  "F",
							  "F#", "G",  "G#", "A",  "A#", "B"};
constexpr int HUNDREDTHS = 100;
constexpr std::size_t SECONDS_TEXT_BYTES = 32;

constexpr const char *COLUMNS[] = {"path", "folder",     "kind",    "disk",        "tone", "name",
				   "type", "rate",       "seconds", "key",         "loop", "start",
				   "end",  "loop_point", "damage",  "disk_damage", "also"};
constexpr const char TAB = '\t';

// A cell's bytes with the four that would break a line or a cell escaped.
std::string cell(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text) {
		switch (c) {
		case '\\':
			out += "\\\\";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		default:
			out += c;
		}
	}
	return out;
}

// The newline between two paths does not break the catalogue line: line() passes the text through
// cell(), which writes it as a backslash and an n.
std::string joined_paths(const std::vector<std::string> &paths, bool terminal)
{
	std::string text;
	for (const std::string &p : paths) {
		if (!text.empty())
			text += '\n';
		text += shown_name(p, terminal);
	}
	return text;
}

std::string line(std::span<const std::string> cells)
{
	std::string text;
	for (const std::string &c : cells) {
		if (!text.empty())
			text += TAB;
		text += cell(c);
	}
	return text + '\n';
}

constexpr std::size_t COLUMN_COUNT = std::size(COLUMNS);
// The values index Cells, and line() writes the cells in this order, so a new column needs the
// same position here and in COLUMNS.
enum Column : std::size_t {
	COL_PATH,
	COL_FOLDER,
	COL_KIND,
	COL_DISK,
	COL_TONE,
	COL_NAME,
	COL_TYPE,
	COL_RATE,
	COL_SECONDS,
	COL_KEY,
	COL_LOOP,
	COL_START,
	COL_END,
	COL_LOOP_POINT,
	COL_DAMAGE,
	COL_DISK_DAMAGE,
	COL_ALSO,
};
// Compares only the counts; two names swapped in one of the lists would still compile.
static_assert(COL_ALSO + 1 == COLUMN_COUNT);
using Cells = std::array<std::string, COLUMN_COUNT>;

// The columns every line of the disk shares.
Cells disk_cells(const CataloguePlace &place, const CatalogueDisk &disk, bool terminal)
{
	std::string kind = listing_kind_text(disk.type);
	Cells c;
	c[COL_PATH] = shown_name(place.path, terminal);
	c[COL_FOLDER] = shown_name(place.folder, terminal);
	// With no space in the text, rfind gives npos and substr keeps the whole of it.
	c[COL_KIND] = kind.substr(0, kind.rfind(' ')); // "S-550" of "S-550 disk"
	c[COL_DISK] = disk.listed ? shown_field(disk.dir.disk_name, terminal) : std::string();
	c[COL_DISK_DAMAGE] = disk.disk_warning;
	c[COL_ALSO] = joined_paths(place.other_paths, terminal);
	return c;
}

// Fills only the tone's columns, so c must already hold the disk's.
void put_tone_cells(Cells &c, int slot, const CatalogueDisk &disk, bool terminal)
{
	const ToneRecord &t = disk.dir.tones[slot];
	ListingToneFields f = listing_tone_fields(slot, t, terminal);
	c[COL_TONE] = f[LISTING_NUMBER];
	c[COL_NAME] = f[LISTING_NAME];
	c[COL_TYPE] = f[LISTING_KIND];
	c[COL_RATE] = f[LISTING_RATE];
	c[COL_SECONDS] = span_seconds_text(t);
	c[COL_KEY] = key_text(t.original_key);
	c[COL_LOOP] = loop_mode_word(t.loop_mode);
	c[COL_START] = f[LISTING_START];
	c[COL_END] = f[LISTING_END];
	c[COL_LOOP_POINT] = f[LISTING_LOOP];
	c[COL_DAMAGE] = disk.tone_warnings[slot];
}

} // namespace

// A tone's warning is what the plan of tonerip -x 11-48 says of it: why
// no file could be written, or which damaged sectors its samples are from.
CatalogueDisk catalogue_disk(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage)
{
	CatalogueDisk disk;
	DiskReading reading = read_disk(image);
	disk.type = reading.type;
	if (!damage.empty())
		disk.disk_warning = disk_damage_warning(damage);
	disk.listed = reading.dir.has_value();
	// Without a directory there are no tones to plan; the kind and the disk warning are already
	// set and still reach the catalogue.
	if (!disk.listed)
		return disk;
	disk.dir = *reading.dir;
	for (const TonePlan &p : plan_export(ExportDisk{image, damage, disk.dir}, ExportSwitches{}))
		disk.tone_warnings[p.slot] = p.written ? p.warning : p.reason;
	return disk;
}

std::string not_a_disk_reason()
{
	return "not a disk image of these samplers (" + formats_read() + ")";
}

std::string catalogue_header()
{
	std::string text;
	for (const char *name : COLUMNS) {
		if (!text.empty())
			text += TAB;
		text += name;
	}
	return text + '\n';
}

std::string catalogue_lines(const CataloguePlace &place, const CatalogueDisk &disk, bool terminal)
{
	Cells shared = disk_cells(place, disk, terminal);
	std::string text;
	if (disk.listed)
		for (int s = 0; s < TONE_SLOTS; s++) {
			// A slot with no segments is unused and gets no line.
			if (disk.dir.tones[s].segment_count == 0)
				continue;
			Cells c = shared;
			put_tone_cells(c, s, disk, terminal);
			text += line(c);
		}
	// A disk that gave no tone line, unlisted or empty, still gets one line, with its tone cells
	// blank.
	return text.empty() ? line(shared) : text;
}

std::string key_text(std::uint8_t key)
{
	if (key > MIDI_NOTE_MAX)
		return "none";
	// Key 70 gives 70 % 12 = 10, "A#", and 70 / 12 - 1 = 4, so "A#4 (70)".
	return std::string(NOTE_NAMES[key % SEMITONES_PER_OCTAVE]) +
	       std::to_string(key / SEMITONES_PER_OCTAVE + OCTAVE_OF_NOTE_ZERO) + " (" + std::to_string(key) +
	       ")";
}

const char *loop_mode_word(std::uint8_t loop_mode)
{
	switch (loop_mode) {
	case LOOP_FORWARD:
		return "forward";
	case LOOP_ALTERNATE:
		return "alternate";
	case LOOP_ONE_SHOT:
		return "one-shot";
	case LOOP_REVERSE:
		return "reverse";
	default:
		return "none";
	}
}

std::string span_seconds_text(const ToneRecord &tone)
{
	SampleSpan span = sample_span(tone, false);
	// A span that ends at or before its start counts as empty and shows as "0.00".
	long long samples = span.end > span.start ? span.end - span.start : 0;
	long long rate = tone_sample_rate(tone);
	// In whole hundredths, so that a half is rounded the same way on
	// every host, not by the binary value of a quotient.
	long long hundredths = (samples * HUNDREDTHS * 2 + rate) / (rate * 2);
	char text[SECONDS_TEXT_BYTES];
	// At a rate of 30000, 150 samples last exactly half a hundredth: (150 * 200 + 30000) / 60000 =
	// 1, shown as "0.01". The padding to two digits keeps 105 hundredths "1.05", not "1.5".
	std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / HUNDREDTHS, hundredths % HUNDREDTHS);
	return text;
}
