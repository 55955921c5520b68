// RIFF WAVE header: a RIFF chunk of form WAVE holding a 16-byte PCM "fmt "
// chunk and the "data" chunk, nothing else.  Every field is little-endian
// and is placed byte by byte, so the bytes are the same on any host.
#include "export/wav_writer.hpp"

#include <cstring>

namespace {

// The sizes that RIFF counts: riff_size covers everything behind its
// own 8 bytes ("RIFF" and the size), i.e. "WAVE", the fmt chunk and the
// data chunk header before the samples.
constexpr std::uint32_t RIFF_SIZE_BEFORE_DATA = WAV_HEADER_BYTES - 8;

void put_id(WavHeader &h, std::size_t at, const char id[4])
{
	std::memcpy(h.data() + at, id, 4);
}

void put_u16(WavHeader &h, std::size_t at, std::uint16_t v)
{
	h[at] = static_cast<std::uint8_t>(v);
	h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(WavHeader &h, std::size_t at, std::uint32_t v)
{
	h[at] = static_cast<std::uint8_t>(v);
	h[at + 1] = static_cast<std::uint8_t>(v >> 8);
	h[at + 2] = static_cast<std::uint8_t>(v >> 16);
	h[at + 3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace

WavHeader make_wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes)
{
	WavHeader h;
	const std::uint16_t block_align = WAV_CHANNELS * WAV_BYTES_PER_SAMPLE;

	put_id(h, 0, "RIFF");
	put_u32(h, 4, data_bytes + RIFF_SIZE_BEFORE_DATA);
	put_id(h, 8, "WAVE");
	put_id(h, 12, "fmt ");
	put_u32(h, 16, WAV_FMT_BYTES);
	put_u16(h, 20, WAV_FORMAT_PCM);
	put_u16(h, 22, WAV_CHANNELS);
	put_u32(h, 24, sample_rate);
	put_u32(h, 28, sample_rate * block_align); // byte rate
	put_u16(h, 32, block_align);
	put_u16(h, 34, WAV_BITS_PER_SAMPLE);
	put_id(h, 36, "data");
	put_u32(h, 40, data_bytes);
	return h;
}

int write_wav_header(std::FILE *out, std::uint32_t sample_rate, std::uint32_t data_bytes)
{
	WavHeader h = make_wav_header(sample_rate, data_bytes);
	return std::fwrite(h.data(), 1, h.size(), out) == h.size() ? 0 : 1;
}
