// Reading an image file into memory, once per run.  A raw image is used as
// it is; an HFE, IMD or SCP container is decoded to the raw image first, so
// nothing after this knows which kind of file the bytes came from, except
// for the list of sectors that could not be read well.
#include "image/container/container.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"
#include "image/shown_name.hpp"
#include "image/stdio_file.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

static_assert(RAW_DISK_BYTES == FULL_DISK_BYTES);

// An HFE file can place no track past 65,535 blocks of 512 bytes, nor make
// one longer than 65,535 bytes; an ImageDisk file of a double-density disk
// is far smaller still.  A longer file is no container of this disk.
constexpr std::size_t MAX_CONTAINER_BYTES = 65535 * 512 + 65535;
constexpr const char *TOO_LARGE = "too large for an HFE or IMD file of a double-density disk";
// A flux file holds some 15 MB per turn of every track, and imaging tools
// keep one to five turns; this is room for more than fifteen.
constexpr std::size_t MAX_FLUX_BYTES = std::size_t{256} << 20;
constexpr const char *TOO_LARGE_FLUX = "too large for an SCP file of a double-density disk";

// The longest container signature, which the first read takes.
constexpr std::size_t KIND_BYTES = 8;
static_assert(sizeof HFE_SIGNATURE - 1 == KIND_BYTES && sizeof HFE_V3_SIGNATURE - 1 == KIND_BYTES);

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

LoadResult report_damage(const char *path, const char *progname, const std::string &what)
{
	print_diagnostic(progname, path, what);
	return IMAGE_DAMAGED;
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
	bool whole = read_up_to(in.get(), KIND_BYTES, image);
	ContainerKind kind = container_kind(image);
	bool flux = kind == CONTAINER_SCP;
	// One byte past a container's limit tells a file that is too long.
	std::size_t limit =
		kind == CONTAINER_RAW ? IMAGE_REACH_BYTES : (flux ? MAX_FLUX_BYTES : MAX_CONTAINER_BYTES) + 1;
	if (!whole) {
		image.reserve(std::min(limit, image.size() + bytes_left(in.get()) + 1));
		read_up_to(in.get(), limit, image);
	}
	if (kind == CONTAINER_RAW)
		return IMAGE_LOADED;
	if (image.size() >= limit)
		return report_damage(path, progname, flux ? TOO_LARGE_FLUX : TOO_LARGE);
	std::vector<std::uint8_t> raw;
	std::string error;
	if (decode_container(image, raw, damage, error) != 0)
		return report_damage(path, progname, error);
	// From here on only the raw image is needed: the file's bytes go.
	image.swap(raw);
	std::vector<std::uint8_t>().swap(raw);
	if (const DamagedSector *fatal = fatal_damage(damage)) {
		std::string reason = refusal_reason(*fatal, damage, flux);
		damage.clear();
		return report_damage(path, progname, reason);
	}
	return IMAGE_LOADED;
}
