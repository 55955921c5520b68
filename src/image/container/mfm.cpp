#include "image/container/mfm.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int BITS = 8;
constexpr unsigned BYTE_MASK = 0xFF;

// CRC_TABLES[0][v] is the CRC register after the byte v entered an empty
// register; CRC_TABLES[k][v] the same followed by k zero bytes.  As the
// CRC is linear, four bytes then take four independent look-ups, not a
// chain of four.
constexpr int CRC_SLICES = 4;
using CrcTables = std::array<std::array<std::uint16_t, 256>, CRC_SLICES>;

constexpr CrcTables make_crc_tables()
{
	CrcTables t{};
	for (unsigned i = 0; i < 256; i++) {
		unsigned crc = i << BITS;
		for (int b = 0; b < BITS; b++)
			crc = (crc & 0x8000) != 0 ? crc << 1 ^ CRC16_POLY : crc << 1;
		t[0][i] = static_cast<std::uint16_t>(crc);
	}
	for (std::size_t k = 1; k < CRC_SLICES; k++)
		for (unsigned i = 0; i < 256; i++)
			t[k][i] = static_cast<std::uint16_t>(t[k - 1][i] << BITS ^ t[0][t[k - 1][i] >> BITS]);
	return t;
}

constexpr CrcTables CRC_TABLES = make_crc_tables();

// The four data cells of eight cells (the 2nd, 4th, 6th and 8th) packed
// into four bits.
constexpr std::array<std::uint8_t, 256> make_data_nibbles()
{
	std::array<std::uint8_t, 256> table{};
	for (unsigned cells = 0; cells < table.size(); cells++) {
		unsigned nibble = 0;
		for (int i = 3; i >= 0; i--)
			nibble = nibble << 1 | (cells >> (2 * i) & 1);
		table[cells] = static_cast<std::uint8_t>(nibble);
	}
	return table;
}

constexpr std::array<std::uint8_t, 256> DATA_NIBBLES = make_data_nibbles();

// A sync pattern starting at bit k of one byte covers the next byte whole,
// which then holds bits k to k + 7 of the pattern.  For each value of that
// next byte, the set of k it allows: gaps and most data allow none, so the
// scan steps a byte at a time and tests only the positions left.
constexpr std::array<std::uint8_t, 256> make_sync_starts()
{
	std::array<std::uint8_t, 256> table{};
	for (int k = 0; k < BITS; k++)
		table[MFM_SYNC >> k & BYTE_MASK] |= static_cast<std::uint8_t>(1u << k);
	return table;
}

constexpr std::array<std::uint8_t, 256> SYNC_STARTS = make_sync_starts();

constexpr std::array<std::uint8_t, 256> make_reversed()
{
	std::array<std::uint8_t, 256> table{};
	for (unsigned v = 0; v < table.size(); v++) {
		unsigned r = 0;
		for (int b = 0; b < BITS; b++)
			r |= (v >> b & 1) << (BITS - 1 - b);
		table[v] = static_cast<std::uint8_t>(r);
	}
	return table;
}

constexpr std::array<std::uint8_t, 256> REVERSED = make_reversed();

// Eight bytes, the first on top (compilers make this one load).
std::uint64_t big_endian64(std::span<const std::uint8_t, 8> b)
{
	return static_cast<std::uint64_t>(b[0]) << 56 | static_cast<std::uint64_t>(b[1]) << 48 |
	       static_cast<std::uint64_t>(b[2]) << 40 | static_cast<std::uint64_t>(b[3]) << 32 |
	       static_cast<std::uint64_t>(b[4]) << 24 | static_cast<std::uint64_t>(b[5]) << 16 |
	       static_cast<std::uint64_t>(b[6]) << 8 | static_cast<std::uint64_t>(b[7]);
}

// The 32 data cells of 64 cells (every second one, from the second on),
// packed in order: each step halves the spacing of the bits kept.
std::uint32_t data_cells_of(std::uint64_t cells)
{
	std::uint64_t x = cells & 0x5555555555555555u;
	x = (x | x >> 1) & 0x3333333333333333u;
	x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Fu;
	x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
	x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
	x = (x | x >> 16) & 0x00000000FFFFFFFFu;
	return static_cast<std::uint32_t>(x);
}

} // namespace

std::uint16_t crc16_ccitt(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
	std::size_t i = 0;
	for (; i + CRC_SLICES <= bytes.size(); i += CRC_SLICES) {
		// The register meets the first two bytes; the other two enter
		// an empty register.
		unsigned a = (crc >> BITS ^ bytes[i]) & BYTE_MASK;
		unsigned b = (crc ^ bytes[i + 1]) & BYTE_MASK;
		crc = static_cast<std::uint16_t>(CRC_TABLES[3][a] ^ CRC_TABLES[2][b] ^
						 CRC_TABLES[1][bytes[i + 2]] ^ CRC_TABLES[0][bytes[i + 3]]);
	}
	for (; i < bytes.size(); i++)
		crc = static_cast<std::uint16_t>(crc << BITS ^
						 CRC_TABLES[0][(crc >> BITS ^ bytes[i]) & BYTE_MASK]);
	return crc;
}

std::uint16_t cells_at(std::span<const std::uint8_t> stream, std::size_t at)
{
	std::size_t i = at / BITS;
	unsigned shift = static_cast<unsigned>(at % BITS);
	std::uint32_t window = static_cast<std::uint32_t>(stream[i]) << 2 * BITS |
			       static_cast<std::uint32_t>(stream[i + 1]) << BITS;
	if (shift != 0) // then the 16 cells reach into a third byte
		window |= stream[i + 2];
	return static_cast<std::uint16_t>(window >> (BITS - shift));
}

std::uint8_t mfm_data_byte(std::uint16_t cells)
{
	return static_cast<std::uint8_t>(DATA_NIBBLES[cells >> BITS] << 4 | DATA_NIBBLES[cells & BYTE_MASK]);
}

void decode_mfm_bytes(std::span<const std::uint8_t> stream, std::size_t at, std::span<std::uint8_t> out)
{
	// Every byte is 16 cells, two bytes of the stream, so all of them lie
	// at the same shift.  Four at a time come from 64 cells, which the
	// shift spreads over nine bytes of the stream.
	constexpr std::size_t GROUP = 4;
	std::size_t i = at / BITS;
	unsigned shift = static_cast<unsigned>(at % BITS);
	std::size_t j = 0;
	for (; j + GROUP <= out.size(); j += GROUP) {
		std::span<const std::uint8_t> from =
			stream.subspan(i + 2 * j, 2 * GROUP + (shift != 0 ? 1 : 0));
		std::uint64_t cells = big_endian64(from.first<2 * GROUP>());
		if (shift != 0)
			cells = cells << shift | from[2 * GROUP] >> (BITS - shift);
		std::uint32_t data = data_cells_of(cells);
		for (std::size_t k = 0; k < GROUP; k++)
			out[j + k] = static_cast<std::uint8_t>(data >> (BITS * (GROUP - 1 - k)));
	}
	for (; j < out.size(); j++)
		out[j] = mfm_byte_at(stream, at + j * CELLS_PER_BYTE);
}

std::size_t find_sync(std::span<const std::uint8_t> stream, std::size_t from, std::size_t limit)
{
	std::size_t cells = stream.size() * BITS;
	if (cells < CELLS_PER_BYTE)
		return NO_SYNC;
	std::size_t end = std::min(limit, cells - CELLS_PER_BYTE + 1);
	for (std::size_t i = from / BITS; i * BITS < end; i++) {
		unsigned starts = SYNC_STARTS[stream[i + 1]];
		if (starts == 0)
			continue;
		for (unsigned k = 0; k < BITS; k++) {
			std::size_t at = i * BITS + k;
			if ((starts >> k & 1) != 0 && at >= from && at < end &&
			    cells_at(stream, at) == MFM_SYNC)
				return at;
		}
	}
	return NO_SYNC;
}

void reverse_bits_into(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out)
{
	// Eight bytes at a time, their bits swapped within each byte: in
	// pairs, then pairs of pairs, then nibbles.  Bytes stay in place, so
	// the host's byte order does not matter.
	constexpr std::size_t WORD = sizeof(std::uint64_t);
	std::span<std::uint8_t> to = out.first(bytes.size());
	std::size_t i = 0;
	for (; i + WORD <= bytes.size(); i += WORD) {
		std::uint64_t x;
		std::memcpy(&x, bytes.data() + i, WORD);
		x = (x >> 1 & 0x5555555555555555u) | (x & 0x5555555555555555u) << 1;
		x = (x >> 2 & 0x3333333333333333u) | (x & 0x3333333333333333u) << 2;
		x = (x >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (x & 0x0F0F0F0F0F0F0F0Fu) << 4;
		std::memcpy(to.data() + i, &x, WORD);
	}
	for (; i < bytes.size(); i++)
		to[i] = REVERSED[bytes[i]];
}
