/*
 * Builds MFM cells crowded with address and data marks, and wraps such cells or flux times as HFE
 * and SCP images in memory. put_mark and put_byte append 16-cell words to a MarkCells, whose
 * previous flag carries the encoder's state from one word to the next. dense_marks makes the cells
 * that hostile_hfe lays out by side, and mark_intervals turns cells into the kind of list
 * shared_scp takes. Both SCP builders append flux behind the headers, so the offsets they compute
 * must match the order of appending.
 */
#include "hostile_encoder.hpp"

#include "container_encoder.hpp"
#include "image/container/container.hpp"
#include "image/container/mfm.hpp"

#include <algorithm>

namespace {

constexpr std::size_t UNIT_BYTES = 14; // 224 cells: a mark and what follows it
constexpr std::uint8_t ID_MARK = 0xFE;
constexpr std::uint8_t DATA_MARK = 0xFB;
constexpr std::uint8_t GAP = 0x4E;

// The first clock cell of a byte depends on the data bit before it, so each call leaves the byte's
// lowest bit for the next.
void put_byte(MarkCells &c, std::uint8_t byte)
{
	c.words.push_back(mfm_encode_byte(byte, c.previous));
	c.previous = (byte & 1) != 0;
}

void put_mark(MarkCells &c, std::uint8_t mark)
{
	for (int k = 0; k < SYNC_COUNT; k++)
		c.words.push_back(MFM_SYNC);
	// The sync words bypass put_byte, so the state is set by hand: the sync byte A1 ends in a 1
	// bit.
	c.previous = true;
	put_byte(c, mark);
}

// Bit i moves to bit 7 - i: 0x4E (01001110) becomes 0x72 (01110010).
std::uint8_t reversed(std::uint8_t b)
{
	std::uint8_t r = 0;
	for (int i = 0; i < 8; i++)
		r = static_cast<std::uint8_t>(r | ((b >> i & 1) << (7 - i)));
	return r;
}

void put_le16(std::vector<std::uint8_t> &f, std::size_t at, std::size_t v)
{
	f[at] = static_cast<std::uint8_t>(v);
	f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::vector<std::uint8_t> &f, std::size_t at, std::size_t v)
{
	for (int i = 0; i < 4; i++)
		f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

MarkCells dense_marks(int cylinder, int head, std::size_t units, std::size_t gap_bytes,
		      std::span<const std::uint8_t> fill)
{
	MarkCells c;
	std::size_t unit = UNIT_BYTES + gap_bytes;
	std::size_t filled = 0;
	for (std::size_t u = 0; u < units; u++) {
		std::uint8_t sector = static_cast<std::uint8_t>(FIRST_SECTOR + u % TRACK_SECTORS);
		const std::uint8_t id[] = {SYNC_BYTE,
					   SYNC_BYTE,
					   SYNC_BYTE,
					   ID_MARK,
					   static_cast<std::uint8_t>(cylinder),
					   static_cast<std::uint8_t>(head),
					   sector,
					   SECTOR_SIZE_CODE};
		// The CRC covers the sync bytes and the mark too, so they stand in id; put_mark writes
		// their cells, and the loop below starts behind them at index 4.
		std::uint16_t crc = crc16_ccitt(id);
		put_mark(c, ID_MARK);
		for (std::size_t i = 4; i < sizeof id; i++)
			put_byte(c, id[i]);
		put_byte(c, static_cast<std::uint8_t>(crc >> 8));
		put_byte(c, static_cast<std::uint8_t>(crc));
		// Both halves of a pair end on a multiple of unit; hostile_hfe counts on this to find
		// where each ends.
		while (c.words.size() % unit != 0)
			put_byte(c, GAP);
		put_mark(c, DATA_MARK);
		// filled runs on from pair to pair, so fill is not restarted at each data mark. Without
		// fill the low 24 bits of u repeat, low byte first: u = 258 gives 2, 1, 0, 2, 1, 0.
		for (std::size_t i = 0; c.words.size() % unit != 0; i++)
			put_byte(c, !fill.empty() ? fill[filled++ % fill.size()]
						  : static_cast<std::uint8_t>(u >> (8 * (i % 3))));
	}
	return c;
}

std::vector<std::uint8_t> hostile_hfe(bool version3, int tracks, int cylinder, std::size_t side_bytes,
				      std::size_t gap_bytes, std::span<const std::uint8_t> fill)
{
	constexpr std::size_t BLOCK = 512;
	constexpr std::size_t CHUNK = 256;
	constexpr std::size_t DATA_BLOCK = 3; // after the header and a track list of two blocks
	constexpr std::uint8_t OP_RAND_IN_FILE = 0x2F;
	std::size_t blocks = (side_bytes + CHUNK - 1) / CHUNK;
	std::vector<std::uint8_t> f((DATA_BLOCK + blocks) * BLOCK, 0xFF);
	const char *signature = version3 ? HFE_V3_SIGNATURE : HFE_SIGNATURE;
	std::copy(signature, signature + 8, f.begin());
	f[8] = 0; // revision
	f[9] = static_cast<std::uint8_t>(tracks);
	f[10] = 2; // sides
	f[11] = 0; // ISO/IBM MFM
	put_le16(f, 12, 250);
	put_le16(f, 14, 300);
	f[16] = 0;
	put_le16(f, 18, 1); // the track list's block
	for (int t = 0; t < tracks; t++) {
		put_le16(f, BLOCK + 4 * static_cast<std::size_t>(t), DATA_BLOCK);
		// The length counts both sides in 16 bits, so side_bytes must not exceed 32767.
		put_le16(f, BLOCK + 4 * static_cast<std::size_t>(t) + 2, 2 * side_bytes);
	}
	std::size_t unit = UNIT_BYTES + gap_bytes;
	for (int h = 0; h < 2; h++) {
		// A pair takes 4 * unit bytes, and the one added makes the cells outlast side_bytes, so
		// the resize below only cuts. With no gap, 6000 bytes need 108 pairs, or 6048 bytes.
		MarkCells c = dense_marks(cylinder, h, side_bytes / (4 * unit) + 1, gap_bytes, fill);
		std::vector<std::uint8_t> side;
		for (std::size_t w = 0; w < c.words.size(); w++) {
			side.push_back(reversed(static_cast<std::uint8_t>(c.words[w] >> 8)));
			side.push_back(reversed(static_cast<std::uint8_t>(c.words[w])));
			// The opcode is already in the file's bit order and skips reversed().
			if (version3 && w % unit == unit - 1)
				side.push_back(OP_RAND_IN_FILE);
		}
		side.resize(side_bytes);
		// Each block holds 256 bytes of side 0, then 256 of side 1: byte 300 of side 1 lands at
		// 1536 + 512 + 256 + 44 = 2348.
		for (std::size_t j = 0; j < side.size(); j++)
			f[DATA_BLOCK * BLOCK + j / CHUNK * BLOCK + static_cast<std::size_t>(h) * CHUNK +
			  j % CHUNK] = side[j];
	}
	return f;
}

// A run counts the cells up to and including the next 1, across word borders; cells after the last
// 1 yield nothing. At 80 ticks a cell, 0x4489 gives 160, 320, 240, 320, 240.
std::vector<std::uint32_t> mark_intervals(const MarkCells &c, double cell_ticks)
{
	std::vector<std::uint32_t> out;
	std::size_t run = 0;
	for (std::uint16_t w : c.words)
		for (int i = 15; i >= 0; i--) {
			run++;
			if ((w >> i & 1) != 0) {
				out.push_back(static_cast<std::uint32_t>(
					static_cast<double>(run) * cell_ticks + 0.5));
				run = 0;
			}
		}
	return out;
}

namespace {

constexpr std::size_t SCP_TABLE_AT = 16;
constexpr std::size_t SCP_HEADER_BYTES = SCP_TABLE_AT + 168 * 4;

// An SCP file's header and track headers, tracks of revolutions each,
// every revolution of count values at flux_at(track, revolution), each
// turn index_ticks.
template <typename FluxAt>
std::vector<std::uint8_t> scp_headers(int tracks, std::size_t revolutions, std::size_t count,
				      std::uint32_t index_ticks, FluxAt flux_at)
{
	std::size_t track_bytes = 4 + 12 * revolutions;
	std::vector<std::uint8_t> f(SCP_HEADER_BYTES + static_cast<std::size_t>(tracks) * track_bytes, 0);
	f[0] = 'S';
	f[1] = 'C';
	f[2] = 'P';
	f[5] = static_cast<std::uint8_t>(revolutions);
	f[6] = 0;
	f[7] = static_cast<std::uint8_t>(tracks - 1);
	for (std::size_t t = 0; t < static_cast<std::size_t>(tracks); t++) {
		std::size_t track_at = SCP_HEADER_BYTES + t * track_bytes;
		put_le32(f, SCP_TABLE_AT + 4 * t, track_at);
		f[track_at] = 'T';
		f[track_at + 1] = 'R';
		f[track_at + 2] = 'K';
		f[track_at + 3] = static_cast<std::uint8_t>(t);
		for (std::size_t r = 0; r < revolutions; r++) {
			std::size_t rev_at = track_at + 4 + 12 * r;
			put_le32(f, rev_at, index_ticks);
			put_le32(f, rev_at + 4, count);
			// Flux offsets count from the track's own header, so shared flux gets a different
			// offset in each track.
			put_le32(f, rev_at + 8, flux_at(t, r) - track_at);
		}
	}
	return f;
}

// Flux values are big-endian, unlike the header fields, and longer ones are held at 65535.
void put_flux(std::vector<std::uint8_t> &f, std::uint32_t value)
{
	value = std::min<std::uint32_t>(value, 0xFFFF);
	f.push_back(static_cast<std::uint8_t>(value >> 8));
	f.push_back(static_cast<std::uint8_t>(value));
}

} // namespace

std::vector<std::uint8_t> shared_scp(int tracks, std::size_t revolutions,
				     const std::vector<std::uint32_t> &flux, std::uint32_t index_ticks)
{
	std::size_t flux_at = SCP_HEADER_BYTES + static_cast<std::size_t>(tracks) * (4 + 12 * revolutions);
	std::vector<std::uint8_t> f = scp_headers(tracks, revolutions, flux.size(), index_ticks,
						  [&](std::size_t, std::size_t) { return flux_at; });
	for (std::uint32_t value : flux)
		put_flux(f, value);
	return f;
}

std::vector<std::uint8_t> silent_scp(int tracks, std::size_t revolutions, std::size_t count,
				     std::uint32_t index_ticks)
{
	constexpr std::uint32_t SILENCE_TICKS = 16 * 80; // 16 cells of 2 us
	std::size_t flux_at = SCP_HEADER_BYTES + static_cast<std::size_t>(tracks) * (4 + 12 * revolutions);
	std::vector<std::uint8_t> f =
		scp_headers(tracks, revolutions, count, index_ticks, [&](std::size_t t, std::size_t r) {
			return flux_at + (t * revolutions + r) * count * 2;
		});
	// The loops must nest in the order of the offset formula above, since put_flux only appends.
	// Values run from 1280 to 1343 ticks, shifted by one from each revolution to the next.
	for (std::size_t t = 0; t < static_cast<std::size_t>(tracks); t++)
		for (std::size_t r = 0; r < revolutions; r++)
			for (std::size_t i = 0; i < count; i++)
				put_flux(f, SILENCE_TICKS + static_cast<std::uint32_t>(
								    (t * revolutions + r + i) % 64));
	return f;
}
