// Reading an image file into memory, once per run.
#include "image/disk_image.hpp"
#include "image/stdio_file.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// A whole disk, and one byte more so that its end shows as a short read
// without a second call.
constexpr std::size_t FIRST_READ_BYTES = FULL_DISK_BYTES + 1;

// Appends what the stream holds, up to limit bytes in all.  A short read,
// from the end of the file or an error, ends the bytes.
void read_up_to(std::FILE *in, std::size_t limit, std::vector<std::uint8_t> &bytes)
{
	while (bytes.size() < limit) {
		std::size_t have = bytes.size();
		std::size_t want = std::min(limit, std::max(2 * have, FIRST_READ_BYTES));
		bytes.resize(want);
		std::size_t got = std::fread(bytes.data() + have, 1, want - have, in);
		bytes.resize(have + got);
		if (got < want - have)
			return;
	}
}

} // namespace

LoadResult load_image(const char *path, const char *, std::vector<std::uint8_t> &image)
{
	UniqueFile in(std::fopen(path, "rb"));
	if (!in)
		return IMAGE_UNREADABLE;
	image.clear();
	read_up_to(in.get(), IMAGE_REACH_BYTES, image);
	return IMAGE_LOADED;
}
