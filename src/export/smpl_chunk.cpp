// The "smpl" chunk of the RIFF WAVE format: nine 32-bit fields about the
// sample, then one record of six fields per loop.  The chunk comes after
// "data", so a reader that stops there reads the same sound as without it.
#include "export/smpl_chunk.hpp"

#include "image/little_endian.hpp"

#include <cstring>

namespace {

constexpr std::size_t CHUNK_HEADER_BYTES = 8; // "smpl" and the body size
constexpr std::size_t SMPL_BODY_BYTES = 36;   // nine fields
constexpr std::size_t SMPL_LOOP_BYTES = 24;   // six fields per loop
constexpr std::uint8_t MIDI_NOTE_MAX = 127;
constexpr std::uint32_t NANOSECONDS_PER_SECOND = 1000000000;

// Field offsets of the body.  Manufacturer, product, pitch fraction,
// SMPTE format and offset, and the sampler data size stay zero: the
// chunk is not tied to one maker's sampler, the pitch is the key's own,
// and there is no timecode and no vendor data.
constexpr std::size_t AT_SAMPLE_PERIOD = 8;
constexpr std::size_t AT_UNITY_NOTE = 12;
constexpr std::size_t AT_LOOP_COUNT = 28;

// Field offsets of a loop record.  The cue point ID, the fraction and the
// play count stay zero: no cue list, whole samples, and a play count of 0
// means endless, as the hardware loops until the key is released.
constexpr std::size_t AT_LOOP_TYPE = 4;
constexpr std::size_t AT_LOOP_START = 8;
constexpr std::size_t AT_LOOP_END = 12;

// The key byte is a MIDI note only from 0 to 127.
std::uint32_t unity_note_of(const ToneRecord &t)
{
	return t.original_key <= MIDI_NOTE_MAX ? t.original_key : SMPL_DEFAULT_NOTE;
}

// Nanoseconds per sample, to the nearest: 33,333 at 30 kHz.
std::uint32_t sample_period_ns(std::uint32_t rate)
{
	return (NANOSECONDS_PER_SECOND + rate / 2) / rate;
}

} // namespace

SamplerInfo tone_sampler_info(const ToneRecord &t, std::uint32_t sample_rate, int first, int end)
{
	SamplerInfo info{sample_rate, unity_note_of(t), false, SMPL_LOOP_FORWARD, 0, 0};
	if (t.loop_mode != LOOP_FORWARD && t.loop_mode != LOOP_ALTERNATE)
		return info;

	// The sampler loops from the loop point up to the end point, the end
	// excluded; a loop that begins before the first written sample or
	// ends past the last would point outside the file's data.
	int loop = read_point24(t.loop_point);
	int loop_end = read_point24(t.end_point);
	if (loop < first || loop >= loop_end || loop_end > end)
		return info;
	info.looped = true;
	info.loop_type = t.loop_mode == LOOP_ALTERNATE ? SMPL_LOOP_ALTERNATING : SMPL_LOOP_FORWARD;
	info.loop_start = static_cast<std::uint32_t>(loop - first);
	info.loop_end = static_cast<std::uint32_t>(loop_end - 1 - first); // inclusive in the chunk
	return info;
}

std::vector<std::uint8_t> make_smpl_chunk(const SamplerInfo &info)
{
	std::size_t body = SMPL_BODY_BYTES + (info.looped ? SMPL_LOOP_BYTES : 0);
	std::vector<std::uint8_t> chunk(CHUNK_HEADER_BYTES + body, 0);
	std::uint8_t *b = chunk.data() + CHUNK_HEADER_BYTES;

	std::memcpy(chunk.data(), "smpl", 4);
	put_le32(chunk.data() + 4, static_cast<std::uint32_t>(body));
	put_le32(b + AT_SAMPLE_PERIOD, sample_period_ns(info.sample_rate));
	put_le32(b + AT_UNITY_NOTE, info.unity_note);
	if (info.looped) {
		std::uint8_t *loop = b + SMPL_BODY_BYTES;
		put_le32(b + AT_LOOP_COUNT, 1);
		put_le32(loop + AT_LOOP_TYPE, info.loop_type);
		put_le32(loop + AT_LOOP_START, info.loop_start);
		put_le32(loop + AT_LOOP_END, info.loop_end);
	}
	return chunk;
}
