// The formats of the files tonerip reads, one row each: how a file of the
// format is told, its name in messages, the most bytes it can hold, its
// reader, and whether it is one file or a set of them.  Detection, the
// size limits, the refusals and the list of what is read all come from
// this one table, so that a new format is one row and one reader.
#pragma once

#include "image/result.hpp"
#include "image/run_each.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a reader gives (see layout.hpp), which only the decoders see.
struct ContainerRead;

enum ContainerKind { CONTAINER_RAW, CONTAINER_HFE, CONTAINER_IMD, CONTAINER_SCP, CONTAINER_KRYOFLUX };

// The longest signature: the first bytes of a file that tell its kind.
inline constexpr std::size_t IMAGE_KIND_BYTES = 8;

struct ImageFormat {
	ContainerKind kind;
	const char *name;    // in messages: "HFE"
	const char *article; // before the name: "an HFE", "a KryoFlux"
	// What a file of the format begins with; none for a raw image, which
	// is any file of no other format, nor for a set, told by its files'
	// names and what they hold.
	std::array<std::string_view, 2> signatures = {};
	// The most bytes a file of the format can hold, of a set all its files
	// together: a raw image is cut there (no tone reaches further), a
	// longer container is refused.
	std::size_t largest;
	// Of a set, the most bytes one of its files can hold.
	std::size_t largest_member = 0;
	bool flux = false; // the disk's flux, not its sectors: damage is told as read from flux
	// The reader of one file, or of the files of a set (that of cylinder
	// c, head h at 2c + h); none for a raw image, which is the disk as it
	// is.  A reader may share its work out through run_each.
	Result<ContainerRead> (*read_file)(std::span<const std::uint8_t> file,
					   const RunEach &run_each) = nullptr;
	Result<ContainerRead> (*read_set)(std::span<const std::vector<std::uint8_t>> files,
					  const RunEach &run_each) = nullptr;
};

// Every format, the raw image first.
std::span<const ImageFormat> image_formats();
const ImageFormat &image_format(ContainerKind kind);

// The format whose signature the file begins with, else the raw image.
const ImageFormat &image_format_of(std::span<const std::uint8_t> file);

// Why a file of the format is refused when it is larger than it can be:
// "too large for an HFE or IMD file of a double-density disk", naming
// with it the formats of the same size.
std::string too_large_reason(const ImageFormat &format);

// Why a file told by no signature is no container: "not an HFE, IMD or
// SCP file".
std::string no_container_reason();

// What tonerip reads, as the page lists it: "raw, HFE, IMD, SCP,
// KryoFlux".
std::string formats_read();

// The most bytes of one file worth reading of any format: one past the
// largest that any reader takes, so that a longer one shows.
std::size_t largest_file_read();
