// A second opinion on an exported WAV file, from a reader that shares no
// code with ours.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Checks (with gtest expectations) that the file at path decodes as one
// channel at rate with exactly the samples codes << 4.
void oracle_check_wav(const std::string &path, std::uint32_t rate, std::span<const std::uint16_t> codes);

// False when the tests were built without libsndfile; oracle_check_wav then
// checks nothing and marks the calling test as skipped.
bool oracle_available();
