// The -l listing: kind, disk name and one line per used directory slot.
#include "cli/listing.hpp"

#include "cli/diagnostic.hpp"
#include "cli/image_file.hpp"
#include "cli/side_by_side.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <string>

int show_disk_info(const char *path, const char *progname)
{
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (load_image(path, progname, threads_wanted(), image, damage) != IMAGE_LOADED)
		return 2;

	DiskReading disk = read_disk(image);
	std::fputs(listing_text(disk.type, disk.dir ? &*disk.dir : nullptr, is_terminal(stdout)).c_str(),
		   stdout);
	// The listing is whole; the damage only touches tone data, and a
	// script reading the listing must not fail for it.
	if (!damage.empty())
		print_diagnostic(progname, path, disk_damage_warning(damage));
	return 0;
}
