/*
 * Turns the bytes of an image file, or of a set of stream files, into one raw image and its list
 * of damaged sectors. A raw image is only cut to length. A container is checked for size and then
 * decoded; a set is checked by the sum of its files. Both of these end in vetted, which can still
 * refuse a disk that decoded.
 */
#include "image/decode_image.hpp"

#include "image/container/container.hpp"
#include "image/container/flux_track.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/disk_damage.hpp"

#include <algorithm>
#include <utility>

namespace {

// A decoded disk as the reader may take it: refused when its vital sectors
// are damaged.
Result<DecodedImage> vetted(Result<DiskLayout> decoded, bool flux)
{
	if (!decoded.ok())
		return Refusal{decoded.reason()};
	DiskLayout &disk = decoded.value();
	// Must come before the return below, which moves the damage list out of disk.
	if (const DamagedSector *fatal = fatal_damage(disk.damage))
		return Refusal{refusal_reason(*fatal, disk.damage, flux)};
	return DecodedImage{std::move(disk.raw), std::move(disk.damage)};
}

} // namespace

std::size_t image_file_limit(ContainerKind kind)
{
	const ImageFormat &format = image_format(kind);
	return kind == CONTAINER_RAW ? format.largest : format.largest + 1;
}

Result<DecodedImage> decode_image_file(std::vector<std::uint8_t> bytes, const RunEach &run_each)
{
	const ImageFormat &format = image_format_of(bytes);
	if (format.kind == CONTAINER_RAW) {
		// The min keeps resize from padding a short image with zeros; the caller's buffer is
		// reused, not copied.
		bytes.resize(std::min(bytes.size(), format.largest));
		return DecodedImage{std::move(bytes), {}};
	}
	// The file's bytes go as the decode returns: from there on only the
	// raw image is needed.
	return decode_image_file(std::span<const std::uint8_t>(bytes), run_each);
}

Result<DecodedImage> decode_image_file(std::span<const std::uint8_t> bytes, const RunEach &run_each)
{
	const ImageFormat &format = image_format_of(bytes);
	if (format.kind == CONTAINER_RAW) {
		std::span<const std::uint8_t> reach = bytes.first(std::min(bytes.size(), format.largest));
		return DecodedImage{std::vector<std::uint8_t>(reach.begin(), reach.end()), {}};
	}
	// A file read up to image_file_limit arrives with largest + 1 bytes if it is too long, so it
	// is refused here before any decoding.
	if (bytes.size() > format.largest)
		return Refusal{too_large_reason(format)};
	return vetted(decode_container(bytes, run_each), format.flux);
}

unsigned most_decode_threads()
{
	// One thread for each group of TRACKS_TOGETHER tracks, as run_each is given whole groups and
	// at most SIDES_AT_ONCE tracks are held for it.
	return static_cast<unsigned>(SIDES_AT_ONCE / TRACKS_TOGETHER);
}

std::size_t kryoflux_file_limit()
{
	return image_format(CONTAINER_KRYOFLUX).largest_member + 1;
}

std::size_t kryoflux_set_limit()
{
	return image_format(CONTAINER_KRYOFLUX).largest + 1;
}

std::vector<std::string> kryoflux_set_of(std::string_view path, std::span<const std::uint8_t> bytes)
{
	std::vector<std::string> paths = kryoflux_set_paths(path);
	// A stream too large to decode is still a stream, which the set's
	// decode refuses by name.
	if (paths.empty() ||
	    !parse_kryoflux_stream(bytes.first(std::min(bytes.size(), KRYOFLUX_STREAM_BYTES))).ok())
		return {};
	return paths;
}

bool kryoflux_set_holds_stream(std::span<const std::vector<std::uint8_t>> files)
{
	return std::any_of(files.begin(), files.end(), [](const std::vector<std::uint8_t> &f) {
		// An empty file counts as no stream and is never parsed.
		return !f.empty() &&
		       parse_kryoflux_stream(std::span(f).first(std::min(f.size(), KRYOFLUX_STREAM_BYTES)))
			       .ok();
	});
}

Result<DecodedImage> decode_kryoflux_set(std::vector<std::vector<std::uint8_t>> files,
					 const RunEach &run_each)
{
	const ImageFormat &format = image_format(CONTAINER_KRYOFLUX);
	std::size_t total = 0;
	for (const std::vector<std::uint8_t> &f : files)
		total += f.size();
	if (total > format.largest)
		return Refusal{too_large_reason(format)};
	Result<ContainerRead> read = format.read_set(files, run_each);
	// Swapping with an empty temporary frees the files' memory before lay_out runs, where clear()
	// would keep the outer vector's capacity. Nothing in read may point into files after this.
	std::vector<std::vector<std::uint8_t>>().swap(files);
	if (!read.ok())
		return Refusal{read.reason()};
	return vetted(lay_out(read.value()), format.flux);
}
