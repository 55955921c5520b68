#include "image/decode_image.hpp"

#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"

#include <algorithm>
#include <utility>

namespace {

static_assert(sizeof HFE_SIGNATURE - 1 == IMAGE_KIND_BYTES &&
	      sizeof HFE_V3_SIGNATURE - 1 == IMAGE_KIND_BYTES);

// An HFE file can place no track past 65,535 blocks of 512 bytes, nor make
// one longer than 65,535 bytes; an ImageDisk file of a double-density disk
// is far smaller still.  A longer file is no container of this disk.
constexpr std::size_t MAX_CONTAINER_BYTES = 65535 * 512 + 65535;
constexpr const char *TOO_LARGE = "too large for an HFE or IMD file of a double-density disk";
// A flux file (or a KryoFlux stream set, all its files together) holds
// some 15 MB per turn of every track, and imaging tools keep one to five
// turns; this is room for more than fifteen.
constexpr std::size_t MAX_FLUX_BYTES = std::size_t{256} << 20;
constexpr const char *TOO_LARGE_FLUX = "too large for an SCP file of a double-density disk";

constexpr const char *TOO_LARGE_STREAMS = "too large for a KryoFlux stream set of a double-density disk";

std::size_t largest_file(ContainerKind kind)
{
	return kind == CONTAINER_SCP ? MAX_FLUX_BYTES : MAX_CONTAINER_BYTES;
}

// A decoded disk as the reader may take it: refused when its vital sectors
// are damaged.
Result<DecodedImage> vetted(Result<DiskLayout> decoded, bool flux)
{
	if (!decoded.ok())
		return Refusal{decoded.reason()};
	DiskLayout &disk = decoded.value();
	if (const DamagedSector *fatal = fatal_damage(disk.damage))
		return Refusal{refusal_reason(*fatal, disk.damage, flux)};
	return DecodedImage{std::move(disk.raw), std::move(disk.damage)};
}

} // namespace

std::size_t image_file_limit(ContainerKind kind)
{
	return kind == CONTAINER_RAW ? IMAGE_REACH_BYTES : largest_file(kind) + 1;
}

Result<DecodedImage> decode_image_file(std::vector<std::uint8_t> bytes)
{
	ContainerKind kind = container_kind(bytes);
	if (kind == CONTAINER_RAW) {
		bytes.resize(std::min(bytes.size(), IMAGE_REACH_BYTES));
		return DecodedImage{std::move(bytes), {}};
	}
	bool flux = kind == CONTAINER_SCP;
	if (bytes.size() > largest_file(kind))
		return Refusal{flux ? TOO_LARGE_FLUX : TOO_LARGE};
	Result<DiskLayout> decoded = decode_container(bytes);
	// From here on only the raw image is needed: the file's bytes go.
	std::vector<std::uint8_t>().swap(bytes);
	return vetted(std::move(decoded), flux);
}

std::size_t kryoflux_file_limit()
{
	return KRYOFLUX_STREAM_BYTES + 1;
}

std::size_t kryoflux_set_limit()
{
	return MAX_FLUX_BYTES + 1;
}

std::vector<std::string> kryoflux_set_of(std::string_view path, std::span<const std::uint8_t> bytes)
{
	std::vector<std::string> paths = kryoflux_set_paths(path);
	// A stream too large to decode is still a stream, which the set's
	// decode refuses by name.
	KryofluxStream stream;
	if (paths.empty() ||
	    !parse_kryoflux_stream(bytes.first(std::min(bytes.size(), KRYOFLUX_STREAM_BYTES)), stream)
		     .empty())
		return {};
	return paths;
}

bool kryoflux_set_holds_stream(std::span<const std::vector<std::uint8_t>> files)
{
	KryofluxStream stream;
	return std::any_of(files.begin(), files.end(), [&](const std::vector<std::uint8_t> &f) {
		return !f.empty() &&
		       parse_kryoflux_stream(std::span(f).first(std::min(f.size(), KRYOFLUX_STREAM_BYTES)),
					     stream)
			       .empty();
	});
}

Result<DecodedImage> decode_kryoflux_set(std::vector<std::vector<std::uint8_t>> files)
{
	std::size_t total = 0;
	for (const std::vector<std::uint8_t> &f : files)
		total += f.size();
	if (total > MAX_FLUX_BYTES)
		return Refusal{TOO_LARGE_STREAMS};
	Result<ContainerRead> read = read_kryoflux_set(files);
	std::vector<std::vector<std::uint8_t>>().swap(files);
	if (!read.ok())
		return Refusal{read.reason()};
	return vetted(lay_out(read.value()), true);
}
