// The -l listing: kind, disk name and one line per used directory slot.
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <string>

namespace {

const char *kind_word(DiskType type)
{
	switch (type) {
	case DISK_S50:
		return "S-50";
	case DISK_S550:
		return "S-550";
	case DISK_S330:
		return "S-330";
	default:
		return "Unknown";
	}
}

void list_tone(int slot, const ToneRecord &t, bool terminal)
{
	ToneNumber n = slot_to_tone_number(slot);
	std::string name = shown_field(t.name, terminal);

	// Both tone-kind words are nine characters wide, so the rate word
	// stands in the same column on every line.
	std::printf("%d%d: '%s' %s %s,", n.group, n.position, name.c_str(),
		    t.subtone != 0 ? "subtone, " : "origtone,", t.rate_flag != 0 ? "15kHz" : "30kHz");
	std::printf(" bank: %c, ", t.wave_bank != 0 ? 'B' : 'A');
	std::printf("S:%06ld, E:%06ld, L:%06ld (%d,%d)\n", static_cast<long>(read_point24(t.start_point)),
		    static_cast<long>(read_point24(t.end_point)),
		    static_cast<long>(read_point24(t.loop_point)), t.segment_top, t.segment_count);
}

} // namespace

void list_tones(const DiskDirectory &dir)
{
	bool terminal = is_terminal(stdout);

	for (int s = 0; s < TONE_SLOTS; s++)
		if (dir.tones[s].segment_count != 0)
			list_tone(s, dir.tones[s], terminal);
}

int show_disk_info(const char *path, const char *progname)
{
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (load_image(path, progname, image, damage) != IMAGE_LOADED)
		return 2;

	DiskType type = detect_disk_type(image);
	std::printf("%s disk", kind_word(type));
	if (type != DISK_UNKNOWN) {
		DiskDirectory dir;
		if (load_directory(image, dir) == 0) {
			std::printf(" '%s'\n", shown_field(dir.disk_name, is_terminal(stdout)).c_str());
			list_tones(dir);
		}
	}
	std::printf("\n");
	// The listing is whole; the damage only touches tone data, and a
	// script reading the listing must not fail for it.
	if (!damage.empty())
		print_diagnostic(progname, path, disk_damage_warning(damage));
	return 0;
}
