// Reading an image file into memory, once per run, as much of it as its
// kind can use; decode_image_file then makes it the raw image.
#include "cli/image_file.hpp"

#include "cli/diagnostic.hpp"
#include "cli/stdio_file.hpp"
#include "image/decode_image.hpp"
#include "image/disk_image.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// What is read first from a stream that cannot tell its size: a whole
// disk, and one byte more so that its end shows as a short read.
constexpr std::size_t FIRST_READ_BYTES = FULL_DISK_BYTES + 1;

// The bytes from the stream's position to its end, where it can tell (a
// regular file can), so that the file is read into one buffer of its size:
// a buffer grown as it fills would hold the old and the new at once.
std::size_t bytes_left(std::FILE *in)
{
	long here = std::ftell(in);
	if (here < 0 || std::fseek(in, 0, SEEK_END) != 0)
		return 0;
	long end = std::ftell(in);
	if (std::fseek(in, here, SEEK_SET) != 0 || end < here)
		return 0;
	return static_cast<std::size_t>(end - here);
}

// Appends what the stream holds, up to limit bytes in all.  A short read,
// from the end of the file or an error, ends the bytes; true then.
bool read_up_to(std::FILE *in, std::size_t limit, std::vector<std::uint8_t> &bytes)
{
	// One byte more than the file holds, so that its end shows as a short
	// read without a second call.
	std::size_t chunk = std::max(bytes_left(in) + 1, FIRST_READ_BYTES);
	while (bytes.size() < limit) {
		std::size_t have = bytes.size();
		std::size_t want = std::min(limit, have + std::max(chunk, have));
		bytes.resize(want);
		std::size_t got = std::fread(bytes.data() + have, 1, want - have, in);
		bytes.resize(have + got);
		if (got < want - have)
			return true;
	}
	return false;
}

// The files of a KryoFlux stream set, each as far as the decoder can use
// and all of them no further than the set can be; the one already read is
// named is, with its bytes.  A file that cannot be opened is left empty:
// a track the set does not hold.
std::vector<std::vector<std::uint8_t>> read_set(const std::vector<std::string> &paths, const char *named,
						std::vector<std::uint8_t> named_bytes)
{
	std::vector<std::vector<std::uint8_t>> files(paths.size());
	std::size_t total = 0;
	for (std::size_t i = 0; i < paths.size() && total < kryoflux_set_limit(); i++) {
		if (paths[i] == named) {
			files[i] = std::move(named_bytes);
		} else if (UniqueFile in(std::fopen(paths[i].c_str(), "rb")); in) {
			read_up_to(in.get(), std::min(kryoflux_file_limit(), kryoflux_set_limit() - total),
				   files[i]);
		}
		total += files[i].size();
	}
	return files;
}

} // namespace

LoadResult load_image(const char *path, const char *progname, std::vector<std::uint8_t> &image,
		      DiskDamage &damage)
{
	damage.clear();
	UniqueFile in(std::fopen(path, "rb"));
	if (!in)
		return IMAGE_UNREADABLE;
	image.clear();
	// The first bytes tell the kind of file, and so how much of it is
	// wanted.  The buffer is then made that size at once: one that grew
	// would for a moment hold a large flux file and much of it again.
	bool whole = read_up_to(in.get(), IMAGE_KIND_BYTES, image);
	std::size_t limit = image_file_limit(container_kind(image));
	if (!whole) {
		image.reserve(std::min(limit, image.size() + bytes_left(in.get()) + 1));
		read_up_to(in.get(), limit, image);
	}
	std::vector<std::string> set = kryoflux_set_of(path, image);
	Result<DecodedImage> decoded = set.empty()
					       ? decode_image_file(std::move(image))
					       : decode_kryoflux_set(read_set(set, path, std::move(image)));
	if (!decoded.ok()) {
		print_diagnostic(progname, path, decoded.reason());
		return IMAGE_DAMAGED;
	}
	image = std::move(decoded.value().image);
	damage = std::move(decoded.value().damage);
	return IMAGE_LOADED;
}
