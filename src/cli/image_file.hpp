// Reading the image file a run names into memory.
#pragma once

#include "image/disk_geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// How an image file came to be in memory, or why it did not.
enum LoadResult : int {
	IMAGE_LOADED = 0,
	IMAGE_UNREADABLE = 1, // cannot be opened: nothing is said
	// A read error, a container that cannot be decoded, or one damaged
	// where the kind or the directory lie: said on stderr.
	IMAGE_REFUSED = 2,
};

// Reads the image file at path into image: a raw image as far as any
// tone record can reach.  A read error is a failure, never the end of
// the file.  A container's sectors that could not be read well are listed
// in damage; where they hold the kind signature or the tone directory,
// the file is IMAGE_REFUSED.  progname leads the one-line diagnostic of
// IMAGE_REFUSED.  A flux file's tracks are decoded on up to threads
// threads, no more than most_decode_threads.
LoadResult load_image(const char *path, const char *progname, unsigned threads,
		      std::vector<std::uint8_t> &image, DiskDamage &damage);

// Where the bytes of an open image come from.  read puts up to count
// bytes at out and returns how many came: fewer is the end of the file,
// or, when it sets error to an errno value, a read error.  size is what
// the source holds from here on where it can tell, else 0.
struct ImageReader {
	std::size_t (*read)(void *source, std::uint8_t *out, std::size_t count, int &error);
	void *source;
	std::size_t size;
};

// load_image of an image already open, named path in its diagnostics.
LoadResult read_image(const ImageReader &reader, const char *path, const char *progname, unsigned threads,
		      std::vector<std::uint8_t> &image, DiskDamage &damage);
