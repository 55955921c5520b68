// The -l listing: kind, disk name and one line per used directory slot.
#include "cli/listing.hpp"

#include "cli/diagnostic.hpp"
#include "cli/image_file.hpp"
#include "image/disk_damage.hpp"
#include "image/listing_text.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <string>

void list_tones(const DiskDirectory &dir)
{
	bool terminal = is_terminal(stdout);

	for (int s = 0; s < TONE_SLOTS; s++)
		if (dir.tones[s].segment_count != 0)
			std::fputs(listing_tone_line(s, dir.tones[s], terminal).c_str(), stdout);
}

int show_disk_info(const char *path, const char *progname)
{
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (load_image(path, progname, image, damage) != IMAGE_LOADED)
		return 2;

	DiskType type = detect_disk_type(image);
	std::fputs(listing_kind_text(type).c_str(), stdout);
	if (type != DISK_UNKNOWN) {
		DiskDirectory dir;
		if (load_directory(image, dir) == 0) {
			std::fputs(listing_name_text(dir, is_terminal(stdout)).c_str(), stdout);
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
