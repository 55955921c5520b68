// Hostile container files: small files that make a decoder meet the same
// sectors, or the same bytes of the file, over and over.  Written from
// the formats' descriptions, for the benchmark of the memory budget and
// the container fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// MFM cells, 16 to a data byte, first cell in the top bit.
struct MarkCells {
	std::vector<std::uint16_t> words;
	bool previous = false;
};

// units pairs of an ID with a good CRC naming cylinder, head (sectors 1
// to 9 in turn) and a data mark, each padded to 224 cells, or gap_bytes
// more: a data record read from a mark holds the marks after it, and so
// each such pair is another copy of a sector with bytes.  The data marks'
// padding takes the bytes of fill in turn (or counts up where it is
// empty), so that copies differ.
MarkCells dense_marks(int cylinder, int head, std::size_t units, std::size_t gap_bytes = 0,
		      std::span<const std::uint8_t> fill = {});

// An HFE file whose track list names one block for all its tracks, the
// block holding the marks of each side (side h: dense_marks(cylinder, h,
// ...)); in version 3 an OP_RAND, a weak byte, after every mark.
std::vector<std::uint8_t> hostile_hfe(bool version3, int tracks, int cylinder, std::size_t side_bytes,
				      std::size_t gap_bytes = 0, std::span<const std::uint8_t> fill = {});

// The intervals between the transitions of the cells, cell_ticks to a cell.
std::vector<std::uint32_t> mark_intervals(const MarkCells &c, double cell_ticks);

// An SCP file of tracks tracks of revolutions revolutions each, every one
// of them the same flux values (of 25 ns ticks), each turn index_ticks.
std::vector<std::uint8_t> shared_scp(int tracks, std::size_t revolutions,
				     const std::vector<std::uint32_t> &flux, std::uint32_t index_ticks);

// An SCP file of tracks tracks of revolutions revolutions each, every one
// count values of its own, of silences: sixteen cells and more between
// transitions, so that each turn makes as many cells as the loop keeps,
// and no sector.
std::vector<std::uint8_t> silent_scp(int tracks, std::size_t revolutions, std::size_t count,
				     std::uint32_t index_ticks);
