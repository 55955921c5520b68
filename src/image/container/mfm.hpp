// The byte level of an IBM-format MFM track: its CRC and its cells.
//
// MFM writes each data bit as two cells, a clock cell and the data cell;
// the clock cell is 1 only between two 0 data bits.  The address marks are
// announced by three 0xA1 bytes written with one clock cell missing, the
// cell pattern 0x4489, which no run of ordinary data can produce: that is
// how a controller finds the start of a record at any bit position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// CRC-16-CCITT as floppy controllers compute it: polynomial 0x1021, first
// bit the most significant, initial value 0xFFFF, no final inversion.  It
// covers the three 0xA1 bytes, the mark and the record, and is stored high
// byte first, so that the CRC over a record and its stored CRC is 0.
inline constexpr std::uint16_t CRC16_INIT = 0xFFFF;
inline constexpr std::uint16_t CRC16_POLY = 0x1021;
std::uint16_t crc16_ccitt(std::span<const std::uint8_t> bytes, std::uint16_t crc = CRC16_INIT);

inline constexpr std::uint16_t MFM_SYNC = 0x4489; // 0xA1, clock cell missing
inline constexpr std::uint8_t SYNC_BYTE = 0xA1;
inline constexpr int SYNC_COUNT = 3;
inline constexpr std::size_t CELLS_PER_BYTE = 16;
inline constexpr std::size_t NO_SYNC = SIZE_MAX;

// A stream of cells is a byte span holding them first cell first, the
// first cell of each byte in its most significant bit.
inline constexpr std::size_t CELLS_PER_STREAM_BYTE = 8;

// The 16 cells from cell position at on, the first in the top bit.  The
// stream must hold cells at to at + 15.
std::uint16_t cells_at(std::span<const std::uint8_t> stream, std::size_t at);

// The data byte that 16 cells carry (the clock cells are not checked).
std::uint8_t mfm_data_byte(std::uint16_t cells);

// The data byte carried by the 16 cells from position at on.
inline std::uint8_t mfm_byte_at(std::span<const std::uint8_t> stream, std::size_t at)
{
	return mfm_data_byte(cells_at(stream, at));
}

// Decodes out.size() data bytes from the cells at at on; the stream must
// hold them.
void decode_mfm_bytes(std::span<const std::uint8_t> stream, std::size_t at, std::span<std::uint8_t> out);

// The first position p with from <= p < limit at which the stream holds a
// whole 0x4489 sync pattern, or NO_SYNC.
std::size_t find_sync(std::span<const std::uint8_t> stream, std::size_t from, std::size_t limit);

// Every byte with its bits in the other order, into the first
// bytes.size() bytes of out: HFE stores the first cell of a byte in its
// least significant bit.
void reverse_bits_into(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out);
