// A second opinion on an exported WAV file, from a reader that shares no
// code with ours.
#pragma once

#include "image_builder.hpp"

#include <cstdint>
#include <span>
#include <string>

// Checks (with gtest expectations) that the file at path decodes as one
// channel at rate with exactly the samples codes << 4.
void oracle_check_wav(const std::string &path, std::uint32_t rate, std::span<const std::uint16_t> codes);

// Checks that libsndfile finds in the file at path the "smpl" chunk's
// root key and loop.
void oracle_check_instrument(const std::string &path, const SmplFields &want);

// False when the tests were built without libsndfile; the checks then
// check nothing and mark the calling test as skipped.
bool oracle_available();
