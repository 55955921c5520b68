// The bytes of one tone's WAV file, made in memory and handed on.
#include "export/tone_wav.hpp"

#include "export/smpl_chunk.hpp"
#include "export/tone_export.hpp"
#include "export/wav_header.hpp"
#include "image/sample12.hpp"

#include <algorithm>
#include <vector>

namespace {

constexpr const char *SHORT_IMAGE = "image too short";
constexpr const char *PAST_THE_END = "wave data past the end of the image";

int render_samples(std::span<const std::uint8_t> run, SampleSpan span, const WavSink &sink)
{
	// On the heap, once per file: a block this size on the stack would
	// overflow the small stacks of WebAssembly and of threads.
	int most = std::min(EXPORT_BLOCK_SAMPLES, std::max(0, span.end - span.start));
	// Sized for the largest block this span can need, so a short tone takes less; an empty span
	// gives zero bytes and the loop never runs.
	std::vector<std::uint8_t> block(2 * static_cast<std::size_t>(most));

	for (int i = span.start; i < span.end; i += EXPORT_BLOCK_SAMPLES) {
		// The last block may be shorter, and only its count samples go to the sink, not what an
		// earlier block left behind them.
		int count = std::min(EXPORT_BLOCK_SAMPLES, span.end - i);
		// i counts from the start of the run, not of the span, so run must begin at the tone's
		// first segment.
		widen_samples12(run, i, count, block.data());
		int status = sink(
			std::span<const std::uint8_t>(block.data(), 2 * static_cast<std::size_t>(count)));
		if (status != 0)
			return status;
	}
	return 0;
}

} // namespace

SampleSpan sample_span(const ToneRecord &t, bool raw_mode)
{
	int n = t.segment_count * SEGMENT_SAMPLES;

	if (raw_mode)
		return SampleSpan{0, n};
	int start = std::min(read_point24(t.start_point), n);
	int end = std::min(read_point24(t.end_point), n);
	// Points of 500 and 200 give {500, 500}: end is never below start, which the unsigned sizes
	// computed from a span rely on.
	return SampleSpan{start, std::max(start, end)};
}

std::span<const std::uint8_t> tone_wave_run(std::span<const std::uint8_t> image, const ToneRecord &t)
{
	std::size_t offset = wave_data_offset(t);
	std::size_t bytes = t.segment_count * SEGMENT_BYTES;
	// The first test keeps the unsigned subtraction from wrapping; adding offset and bytes instead
	// could overflow.
	if (offset > image.size() || image.size() - offset < bytes)
		return {};
	return image.subspan(offset, bytes);
}

const char *missing_segments_reason(std::span<const std::uint8_t> image)
{
	return image.size() >= FULL_DISK_BYTES ? PAST_THE_END : SHORT_IMAGE;
}

DamageSeen tone_damage(std::span<const DamagedSector> damage, const ToneRecord &t, bool raw_mode)
{
	SampleSpan span = sample_span(t, raw_mode);
	if (span.end <= span.start)
		return DamageSeen{nullptr, 0, 0, 0};
	// Two samples share a packed pair, so start rounds down and end rounds up: samples 3 to 6
	// (start 3, end 7) touch pairs 1 to 3, bytes from pair 1 up to pair 4.
	std::size_t first = static_cast<std::size_t>(span.start / 2) * SAMPLE_PAIR_BYTES;
	std::size_t end = static_cast<std::size_t>((span.end + 1) / 2) * SAMPLE_PAIR_BYTES;
	return damage_within(damage, wave_data_offset(t) + first, end - first);
}

int render_tone_wav(const ToneRecord &t, std::span<const std::uint8_t> run, const ToneWavOptions &options,
		    const WavSink &sink)
{
	SampleSpan span = sample_span(t, options.raw_mode);
	auto rate = static_cast<std::uint32_t>(tone_sample_rate(t));
	std::uint32_t data_bytes = 2 * static_cast<std::uint32_t>(span.end - span.start);
	std::vector<std::uint8_t> smpl;
	// Built before the header, whose RIFF size must count these bytes, though the chunk is handed
	// over last.
	if (options.loop_and_key)
		smpl = make_smpl_chunk(tone_sampler_info(t, rate, span.start, span.end));
	WavHeader header = make_wav_header(rate, data_bytes, static_cast<std::uint32_t>(smpl.size()));

	int status = sink(header);
	if (status == 0)
		status = render_samples(run, span, sink);
	if (status == 0 && !smpl.empty())
		status = sink(smpl);
	return status;
}
