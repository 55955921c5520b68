// RIFF WAVE header: a RIFF chunk of form WAVE holding a 16-byte PCM "fmt "
// chunk and the "data" chunk, and behind the samples only the chunks that
// the caller counts in later_bytes.  Every field is little-endian and is
// placed byte by byte, so the bytes are the same on any host.
#include "export/wav_header.hpp"

#include "image/little_endian.hpp"

#include <cstring>

namespace {

// The sizes that RIFF counts: riff_size covers everything behind its
// own 8 bytes ("RIFF" and the size), i.e. "WAVE", the fmt chunk and the
// data chunk header before the samples, and the chunks after them.
constexpr std::uint32_t RIFF_SIZE_BEFORE_DATA = WAV_HEADER_BYTES - 8;

void put_id(WavHeader &h, std::size_t at, const char id[4])
{
	std::memcpy(h.data() + at, id, 4);
}

} // namespace

WavHeader make_wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes, std::uint32_t later_bytes)
{
	WavHeader h;
	const std::uint16_t block_align = WAV_CHANNELS * WAV_BYTES_PER_SAMPLE;

	put_id(h, 0, "RIFF");
	put_le32(h.data() + 4, RIFF_SIZE_BEFORE_DATA + data_bytes + later_bytes);
	put_id(h, 8, "WAVE");
	put_id(h, 12, "fmt ");
	put_le32(h.data() + 16, WAV_FMT_BYTES);
	put_le16(h.data() + 20, WAV_FORMAT_PCM);
	put_le16(h.data() + 22, WAV_CHANNELS);
	put_le32(h.data() + 24, sample_rate);
	put_le32(h.data() + 28, sample_rate * block_align); // byte rate
	put_le16(h.data() + 32, block_align);
	put_le16(h.data() + 34, WAV_BITS_PER_SAMPLE);
	put_id(h, 36, "data");
	put_le32(h.data() + 40, data_bytes);
	return h;
}
