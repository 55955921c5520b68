// The bytes of an image file made into the raw sector image the readers
// work on: a raw image as it is, an HFE, IMD or SCP container decoded,
// with the list of its sectors that could not be read well.
#pragma once

#include "image/container/container.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest container signature: the first bytes of a file that tell
// its kind.
inline constexpr std::size_t IMAGE_KIND_BYTES = 8;

// How many bytes of a file of the kind are worth reading: a raw image as
// far as any tone record can reach, a container one byte past the largest
// it can be, so that a longer one shows.
std::size_t image_file_limit(ContainerKind kind);

// Takes the bytes of an image file, or its first image_file_limit bytes,
// and leaves the raw image in their place.  Returns 0 with damage listing
// the sectors a container could not read well, or 1 with error set to the
// one-line reason the file is refused: a container that is too large or
// cannot be decoded, or whose kind signature, disk name or tone directory
// lie in damaged sectors.
int decode_image_file(std::vector<std::uint8_t> &bytes, DiskDamage &damage, std::string &error);
