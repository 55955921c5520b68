// The bytes of an image file made into the raw sector image the readers
// work on: a raw image as it is, an HFE, IMD or SCP container or a
// KryoFlux stream set decoded, with the list of its sectors that could not
// be read well.
#pragma once

#include "image/container/image_formats.hpp"
#include "image/disk_geometry.hpp"
#include "image/result.hpp"
#include "image/run_each.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How many bytes of a file of the kind are worth reading: a raw image as
// far as any tone record can reach, a container one byte past the largest
// it can be, so that a longer one shows.
std::size_t image_file_limit(ContainerKind kind);

// The raw image and the sectors a container could not read well (none
// for a raw image).
struct DecodedImage {
	std::vector<std::uint8_t> image;
	DiskDamage damage;
};

// Takes the bytes of an image file, or its first image_file_limit bytes,
// and gives the raw image; or the one-line reason the file is refused: a
// container that is too large or cannot be decoded, or whose vital
// sectors (see fatal_damage) are damaged.  A flux file's tracks are shared
// out through run_each; the result does not depend on how.
Result<DecodedImage> decode_image_file(std::vector<std::uint8_t> bytes,
				       const RunEach &run_each = one_after_another);

// decode_image_file of bytes that stay the caller's, such as a file
// mapped into memory: only what the raw image needs is copied.
Result<DecodedImage> decode_image_file(std::span<const std::uint8_t> bytes,
				       const RunEach &run_each = one_after_another);

// The most threads that a decode shares its work among: more would find
// none to do, and take memory.
unsigned most_decode_threads();

// How many bytes of a file of a KryoFlux stream set are worth reading, and
// of all its files together: one past the largest the decoder takes.
std::size_t kryoflux_file_limit();
std::size_t kryoflux_set_limit();

// The paths of the KryoFlux stream set that the file at path, which holds
// bytes (or their first image_file_limit), belongs to, that of cylinder c,
// head h at 2c + h: those of kryoflux_set_paths when the file is named
// like one of a set and its bytes are a stream.  Else none, and the file
// is read by what it holds, as any other.
std::vector<std::string> kryoflux_set_of(std::string_view path, std::span<const std::uint8_t> bytes);

// Whether the files of the set that a file is named like (by
// kryoflux_set_paths, as decode_kryoflux_set takes them) hold a stream.
// A file that kryoflux_set_of finds no stream names the set all the same
// when another of its files is one: it is that set's damaged file, and
// the set's decode says what is wrong with it.
bool kryoflux_set_holds_stream(std::span<const std::vector<std::uint8_t>> files);

// Decodes a KryoFlux stream set, the bytes of its files (or their first
// kryoflux_file_limit bytes) as read_kryoflux_set takes them, into the raw
// image; refused as decode_image_file refuses a container.
Result<DecodedImage> decode_kryoflux_set(std::vector<std::vector<std::uint8_t>> files,
					 const RunEach &run_each = one_after_another);
