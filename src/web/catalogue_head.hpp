// How much of a raw image the page's catalogue reads: the worker reads
// this much of every file first (core_formats.js tells it how much), and
// of a raw image no more.
#pragma once

#include "image/disk_image.hpp"

#include <cstddef>

// The kind, the disk name and the tone directory, which end before the
// first wave bank.  A library of raw images is catalogued from these alone.
inline constexpr std::size_t CATALOGUE_HEAD_BYTES = DIRECTORY_OFFSET + TONE_SLOTS * TONE_RECORD_BYTES;
static_assert(CATALOGUE_HEAD_BYTES <= BANK_A_OFFSET);
