// The RIFF "smpl" chunk: what a software sampler needs to play a tone as
// the hardware did, its original key and its loop.
#pragma once

#include "image/disk_image.hpp"

#include <cstdint>
#include <vector>

// Loop types of the chunk; the samplers' other modes have no loop in it.
inline constexpr std::uint32_t SMPL_LOOP_FORWARD = 0;
inline constexpr std::uint32_t SMPL_LOOP_ALTERNATING = 1;

// The note a tone is played at when its key byte holds no MIDI note.
inline constexpr std::uint32_t SMPL_DEFAULT_NOTE = 60; // middle C

// What the chunk says of one file.
struct SamplerInfo {
	std::uint32_t sample_rate;
	std::uint32_t unity_note; // MIDI note of the recorded pitch
	bool looped;
	std::uint32_t loop_type;  // SMPL_LOOP_FORWARD or SMPL_LOOP_ALTERNATING
	std::uint32_t loop_start; // first sample of the loop, 0 = the file's first
	std::uint32_t loop_end;   // last sample of the loop, inclusive
};

// The key and the loop of a tone whose samples first up to, not
// including, end of its wave data are written.  The loop is kept only when
// it is one and lies wholly inside those samples.
SamplerInfo tone_sampler_info(const ToneRecord &tone, std::uint32_t sample_rate, int first, int end);

// The whole chunk, its 8-byte header included, little-endian on any host.
std::vector<std::uint8_t> make_smpl_chunk(const SamplerInfo &info);
