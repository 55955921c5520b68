// One tone's WAV file as bytes: the span of samples it holds, and its
// header and samples handed to a sink block by block, so that the command
// line can stream them to a file with bounded memory and the web page can
// collect them.
#pragma once

#include "image/disk_damage.hpp"
#include "image/disk_image.hpp"

#include <cstdint>
#include <functional>
#include <span>

// Sample indices from start up to, not including, end.
struct SampleSpan {
	int start;
	int end;
};

// What goes into the file besides the samples of the span.
struct ToneWavOptions {
	bool raw_mode = false;     // -r: whole segments, not start to end point
	bool loop_and_key = false; // -s: the loop and the original key as well
};

// Takes the next bytes of the file; returns 0, or nonzero to stop.
using WavSink = std::function<int(std::span<const std::uint8_t> bytes)>;

// The span of samples to write, held to the tone's segments: points may
// name any 24-bit index, and an end before the start leaves nothing.  In
// raw mode the span is every sample of the segments.
SampleSpan sample_span(const ToneRecord &tone, bool raw_mode);

// The tone's wave segments within the image; empty when the image does
// not hold them all.
std::span<const std::uint8_t> tone_wave_run(std::span<const std::uint8_t> image, const ToneRecord &tone);

// Why tone_wave_run found the segments missing: a whole disk holds every
// segment a record can name, so there the record points past its end; a
// shorter image was cut off.
const char *missing_segments_reason(std::span<const std::uint8_t> image);

// The damaged sectors that the samples a tone's file holds come from:
// those of the packed pairs of its span; and how many sectors hold them.
DamageSeen tone_damage(std::span<const DamagedSector> damage, const ToneRecord &tone, bool raw_mode);

// The tone's WAV file to sink: the 44-byte header, then the widened
// samples of its span in blocks of at most EXPORT_BLOCK_SAMPLES, then,
// with loop_and_key, the "smpl" chunk of the key and the loop.  run is
// what tone_wave_run gave.  Returns 0, or the first nonzero result of the
// sink, after which nothing more is handed over.
int render_tone_wav(const ToneRecord &tone, std::span<const std::uint8_t> run, const ToneWavOptions &options,
		    const WavSink &sink);
