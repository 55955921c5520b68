/*
 * Builds sampler disk images byte by byte, and the WAV files to compare with a program's output.
 * An image starts in blank_image; set_tone and put_samples then write at fixed or computed
 * offsets, calling grow_to first because the raw writes check no bounds. The WAV side works by
 * appending instead: the little-endian helpers add fields to a vector, and expected_smpl_wav
 * extends what expected_wav returns. The file helpers at the end report no errors to their
 * callers.
 */
#include "image_builder.hpp"

#include "image/disk_image.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Never shrinks, so data already past size stays, and calls may come in any order.
void grow_to(DiskImageBytes &img, std::size_t size)
{
	if (img.size() < size)
		img.resize(size, 0);
}

// Big-endian, low 24 bits only: 12288 (0x3000) is stored as 00 30 00.
void put_point(DiskImageBytes &img, std::size_t at, std::uint32_t v)
{
	img[at] = static_cast<std::uint8_t>(v >> 16);
	img[at + 1] = static_cast<std::uint8_t>(v >> 8);
	img[at + 2] = static_cast<std::uint8_t>(v);
}

// Blanks go in first, so a short text is padded and a long one cut at width, with no terminator.
// The image must already reach at + width.
void put_text(DiskImageBytes &img, std::size_t at, std::string_view text, std::size_t width)
{
	std::memset(img.data() + at, ' ', width);
	std::memcpy(img.data() + at, text.data(), std::min(text.size(), width));
}

} // namespace

DiskImageBytes blank_image(std::string_view signature, std::string_view disk_name, std::size_t size)
{
	// Allocated at full directory size even when size is less, so that the signature and name
	// writes stay in bounds; the resize below then cuts the image short.
	DiskImageBytes img(std::max(size, DIRECTORY_END), 0);
	std::memcpy(img.data() + 4, signature.data(), std::min<std::size_t>(signature.size(), 4));
	put_text(img, DISK_NAME_OFFSET, disk_name, DISK_NAME_BYTES);
	if (size < img.size())
		img.resize(size);
	return img;
}

void set_tone(DiskImageBytes &img, int slot, const ToneFields &t)
{
	std::size_t at = DIRECTORY_OFFSET + static_cast<std::size_t>(slot) * TONE_RECORD_BYTES;
	grow_to(img, at + TONE_RECORD_BYTES);
	// Clears whatever an earlier call left in the slot, including the bytes that no field below
	// covers.
	std::memset(img.data() + at, 0, TONE_RECORD_BYTES);
	put_text(img, at, t.name, TONE_NAME_BYTES);
	img[at + 10] = static_cast<std::uint8_t>(t.subtone);
	img[at + 11] = static_cast<std::uint8_t>(t.rate_flag);
	img[at + 12] = static_cast<std::uint8_t>(t.original_key);
	img[at + 13] = static_cast<std::uint8_t>(t.wave_bank);
	img[at + 14] = static_cast<std::uint8_t>(t.segment_top);
	img[at + 15] = static_cast<std::uint8_t>(t.segment_count);
	put_point(img, at + 16, t.start_point);
	put_point(img, at + 19, t.end_point);
	put_point(img, at + 22, t.loop_point);
	img[at + 25] = static_cast<std::uint8_t>(t.loop_mode);
}

// Three bytes hold the even code's high eight bits, both low nibbles, then the odd code's high
// eight bits: 0xABC and 0x123 become AB C3 12. Bits above the twelfth are dropped, and three codes
// take six bytes.
void put_samples(DiskImageBytes &img, std::size_t offset, std::span<const std::uint16_t> codes)
{
	grow_to(img, offset + (codes.size() + 1) / 2 * 3);
	for (std::size_t i = 0; i < codes.size(); i += 2) {
		unsigned even = codes[i] & 0xFFF;
		unsigned odd = i + 1 < codes.size() ? codes[i + 1] & 0xFFF : 0;
		std::uint8_t *p = img.data() + offset + i / 2 * 3;
		p[0] = static_cast<std::uint8_t>(even >> 4);
		p[1] = static_cast<std::uint8_t>((even & 0xF) << 4 | (odd & 0xF));
		p[2] = static_cast<std::uint8_t>(odd >> 4);
	}
}

// Any nonzero wave_bank selects bank B, and segment_top counts whole segments from the bank's
// start.
std::size_t tone_data_offset(const ToneFields &t)
{
	std::size_t base = t.wave_bank != 0 ? BANK_B_OFFSET : BANK_A_OFFSET;
	return base + static_cast<std::size_t>(t.segment_top) * SEGMENT_BYTES;
}

void put_tone_samples(DiskImageBytes &img, const ToneFields &t, std::span<const std::uint16_t> codes)
{
	put_samples(img, tone_data_offset(t), codes);
}

// put_tone_samples grows the image only as far as its codes reach; this extends it to the end of
// the last segment and alters no byte already there.
void cover_tone(DiskImageBytes &img, const ToneFields &t)
{
	grow_to(img, tone_data_offset(t) + static_cast<std::size_t>(t.segment_count) * SEGMENT_BYTES);
}

namespace {

void put_le16_back(std::vector<std::uint8_t> &b, std::uint16_t v)
{
	b.push_back(static_cast<std::uint8_t>(v));
	b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32_back(std::vector<std::uint8_t> &b, std::uint32_t v)
{
	for (int shift = 0; shift < 32; shift += 8)
		b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The array type admits only four-letter literals, whose fifth char, the terminator, is left out.
void put_tag_back(std::vector<std::uint8_t> &b, const char (&tag)[5])
{
	for (int i = 0; i < 4; i++)
		b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The 44 bytes that begin a canonical RIFF WAVE file of 16-bit mono PCM,
// written here from the format itself and not by the program's writer, so
// that a fault of the writer shows in every file compared with it.
std::vector<std::uint8_t> pcm16_mono_header(std::uint32_t rate, std::uint32_t data_bytes)
{
	std::vector<std::uint8_t> h;
	put_tag_back(h, "RIFF");
	// 36 is 4 + 24 + 8 bytes.
	put_le32_back(h, 36 + data_bytes); // "WAVE", the fmt chunk, the data chunk's header
	put_tag_back(h, "WAVE");
	put_tag_back(h, "fmt ");
	put_le32_back(h, 16);       // the PCM fmt body
	put_le16_back(h, 1);        // format: PCM
	put_le16_back(h, 1);        // channels
	put_le32_back(h, rate);     // frames per second
	put_le32_back(h, rate * 2); // bytes per second
	put_le16_back(h, 2);        // bytes per frame
	put_le16_back(h, 16);       // bits per sample
	put_tag_back(h, "data");
	put_le32_back(h, data_bytes);
	return h;
}

} // namespace

std::vector<std::uint8_t> expected_wav(std::uint32_t rate, std::span<const std::uint16_t> codes)
{
	std::vector<std::uint8_t> out = pcm16_mono_header(rate, static_cast<std::uint32_t>(codes.size() * 2));
	for (std::uint16_t c : codes) {
		// Shifting puts the code's sign bit at the top of the 16-bit sample: 0x800 becomes 0x8000,
		// or -32768, and 0xABC is written as C0 AB.
		unsigned word = (c & 0xFFFu) << 4;
		out.push_back(static_cast<std::uint8_t>(word));
		out.push_back(static_cast<std::uint8_t>(word >> 8));
	}
	return out;
}

namespace {

std::vector<std::uint8_t> smpl_chunk(const SmplFields &e)
{
	bool looped = e.loop_type != SMPL_NO_LOOP;
	std::vector<std::uint8_t> c{'s', 'm', 'p', 'l'};
	// The size leaves out the chunk's own 8-byte head: nine 4-byte fields make 36, and a loop's
	// six more make 60.
	put_le32_back(c, looped ? 60 : 36);
	put_le32_back(c, 0);                                  // manufacturer
	put_le32_back(c, 0);                                  // product
	// One second over the rate: 33333 ns at 30000 Hz; any other rate gets the period of 15000 Hz.
	put_le32_back(c, e.rate == 30000 ? 33333 : 66667);    // sample period, ns
	put_le32_back(c, static_cast<std::uint32_t>(e.note)); // MIDI unity note
	put_le32_back(c, 0);                                  // pitch fraction
	put_le32_back(c, 0);                                  // SMPTE format
	put_le32_back(c, 0);                                  // SMPTE offset
	put_le32_back(c, looped ? 1 : 0);                     // number of loops
	put_le32_back(c, 0);                                  // sampler data
	if (looped) {
		put_le32_back(c, 0); // cue point ID
		put_le32_back(c, static_cast<std::uint32_t>(e.loop_type));
		put_le32_back(c, e.loop_start);
		put_le32_back(c, e.loop_end);
		put_le32_back(c, 0); // fraction
		put_le32_back(c, 0); // play count: endless
	}
	return c;
}

} // namespace

std::vector<std::uint8_t> expected_smpl_wav(const SmplFields &smpl, std::span<const std::uint16_t> codes)
{
	std::vector<std::uint8_t> file = expected_wav(smpl.rate, codes);
	std::vector<std::uint8_t> chunk = smpl_chunk(smpl);
	// Only the RIFF size grows, as the chunk lies behind the data chunk. Four codes with a loop:
	// 44 + 68 = 112, in a file of 120 bytes.
	std::uint32_t riff = read_le32(file, WAV_RIFF_SIZE_AT) + static_cast<std::uint32_t>(chunk.size());
	for (std::size_t i = 0; i < 4; i++)
		file[WAV_RIFF_SIZE_AT + i] = static_cast<std::uint8_t>(riff >> (8 * i));
	file.insert(file.end(), chunk.begin(), chunk.end());
	return file;
}

void write_file(const std::string &path, std::span<const std::uint8_t> bytes)
{
	// unique_ptr does not call fclose on a null pointer, so a failed open needs no special case.
	// Opening with "wb" empties an existing file even when bytes is empty.
	std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
	if (f && !bytes.empty()) // an empty span may hold no buffer at all
		std::fwrite(bytes.data(), 1, bytes.size(), f.get());
}

std::vector<std::uint8_t> read_file(const std::string &path)
{
	std::vector<std::uint8_t> bytes;
	std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
	// A file that cannot be opened gives the same empty result as an empty file.
	if (!f)
		return bytes;
	std::uint8_t buf[65536];
	std::size_t got;
	while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0)
		bytes.insert(bytes.end(), buf, buf + got);
	return bytes;
}

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t n, std::uint32_t seed)
{
	std::vector<std::uint8_t> bytes(n);
	for (std::uint8_t &b : bytes) {
		// Unsigned arithmetic wraps at 32 bits, which keeps the sequence equal on every host. The
		// byte comes from bits 16 to 23, since the low bits of such a generator repeat quickly:
		// seed 1 gives 0x41C67EA6, and so 0xC6 first.
		seed = seed * 1103515245u + 12345u;
		b = static_cast<std::uint8_t>(seed >> 16);
	}
	return bytes;
}
