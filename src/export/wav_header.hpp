// The 44-byte header of a canonical 16-bit mono PCM RIFF WAVE file.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::size_t WAV_HEADER_BYTES = 44;
inline constexpr std::uint32_t WAV_FMT_BYTES = 16; // PCM "fmt " body
inline constexpr std::uint16_t WAV_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAV_CHANNELS = 1;
inline constexpr std::uint16_t WAV_BYTES_PER_SAMPLE = 2;
inline constexpr std::uint16_t WAV_BITS_PER_SAMPLE = 16;

using WavHeader = std::array<std::uint8_t, WAV_HEADER_BYTES>;

// The header bytes for data_bytes of samples at sample_rate, laid out
// little-endian whatever the host.  later_bytes counts the chunks, header
// and all, that follow the samples in the RIFF chunk ("smpl").
WavHeader make_wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes, std::uint32_t later_bytes = 0);
