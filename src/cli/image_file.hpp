// Reading the image file a run names into memory.
#pragma once

#include "image/container/container.hpp"

#include <cstdint>
#include <vector>

// How an image file came to be in memory, or why it did not.
enum LoadResult : int {
	IMAGE_LOADED = 0,
	IMAGE_UNREADABLE = 1, // cannot be opened: nothing is said
	IMAGE_DAMAGED = 2,    // a container that cannot be decoded: said on stderr
};

// Reads the image file at path into image: a raw image as far as any
// tone record can reach.  A read error ends the bytes there, as a short
// file does.  A container's sectors that could not be read well are
// listed in damage; where they hold the kind signature, the disk name or
// the tone directory, the file is IMAGE_DAMAGED.  progname leads the
// one-line diagnostic of IMAGE_DAMAGED.
LoadResult load_image(const char *path, const char *progname, std::vector<std::uint8_t> &image,
		      DiskDamage &damage);
