// The samplers' packed 12-bit samples, and their widening into the 16-bit
// words of a WAV file.
#pragma once

#include <cstdint>
#include <span>

// Two samples share three bytes: a 12-bit code needs a byte and a half.
inline constexpr std::size_t SAMPLE_PAIR_BYTES = 3;

// The 12-bit code of sample i of a wave data run; the run must hold it.
int unpack_sample12(std::span<const std::uint8_t> run, int i);

// Samples first to first + count - 1 of a packed wave data run as the
// WAV file holds them: each 12-bit code shifted left by 4, as 16-bit
// little-endian words, 2 * count bytes into out.  The run must hold the
// samples and out the bytes.
void widen_samples12(std::span<const std::uint8_t> run, int first, int count, std::uint8_t *out);
