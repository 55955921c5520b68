// What the flux decoders (SCP files, KryoFlux streams) share: the length
// of a cell of a double-density track, from the time the drive that read
// it took for one turn of the disk, and how many cells a track keeps.
//
// A double-density cell lasts 2 us on a drive turning at 300 rpm: a turn
// holds 100,000 cells.  A drive of 360 rpm (made for high-density 5.25"
// disks) passes the same 100,000 cells in 166.7 ms, a cell every 1.667 us.
// So the cell is a revolution's index time over the cells of a turn, for
// a turn of either drive within 15 % of its speed; a time outside both (a
// turn cut short by the index, say) leaves the nominal cell.
#pragma once

#include "image/container/layout.hpp"

#include <array>
#include <cstddef>

inline constexpr double DD_CELL_NS = 2000;
inline constexpr double CELLS_PER_TURN = 100000;
inline constexpr double SLOWEST_TURN_NS = 200e6 / (1 - 0.15);     // 300 rpm, 15 % slow
inline constexpr double FASTEST_TURN_NS = 166.667e6 / (1 + 0.15); // 360 rpm, 15 % fast

// The cell in ticks (of tick_ns) of a turn of turn_ticks.
inline double cell_of_turn(double turn_ticks, double tick_ns)
{
	double turn_ns = turn_ticks * tick_ns;
	if (turn_ns < FASTEST_TURN_NS || turn_ns > SLOWEST_TURN_NS)
		return DD_CELL_NS / tick_ns;
	return turn_ticks / CELLS_PER_TURN;
}

// What a flux file or stream set in which no sector at all was found is
// refused with.
inline constexpr char NO_FLUX_SECTOR[] = "no MFM sector in the flux (0 of the 1,440 sectors read)";
static_assert(DISK_SECTORS == 1440);

// The intervals go to the loop in blocks, so that a revolution of any
// length takes no more memory than this.
inline constexpr std::size_t INTERVAL_BLOCK = 4096;
using IntervalBlock = std::array<double, INTERVAL_BLOCK>;
// Tracks decoded together, their loops side by side.
inline constexpr std::size_t TRACKS_TOGETHER = 4;
// And the most track sides whose first turns are read at once, a group
// on each thread (see flux_driver.hpp), so that a decode has work for
// SIDES_AT_ONCE / TRACKS_TOGETHER threads; and the most bytes of cells
// these turns can make: those of the sides that do not read clean wait
// for the second step.  A real turn makes some 12.5 KB.
inline constexpr std::size_t SIDES_AT_ONCE = 32;
inline constexpr std::size_t FIRST_TURN_BYTES_AT_ONCE = std::size_t{4} << 20;
// The cells of a track are kept to 32 turns' worth: a file of more
// revolutions, or of a flux so fine that it makes many more cells, has
// given every sector many chances by then, and its cells stay within a
// few hundred KB.
inline constexpr std::size_t MAX_TRACK_CELLS = 32 * static_cast<std::size_t>(CELLS_PER_TURN);
// And the loop's work is bounded by the cells a turn can hold: a turn
// holds some 40,000 transitions (MFM puts two to four cells between
// them), and a revolution of many more is noise, or a hostile file of
// intervals of a tick, each of which makes no cell.  The loop takes no
// more intervals of a revolution than a turn has cells, and stops taking
// a track's once they outnumber its cells by as many.
inline constexpr std::size_t MAX_TURN_INTERVALS = static_cast<std::size_t>(CELLS_PER_TURN);

// Whether a track whose loop has taken taken intervals and made cells
// cells takes more.
inline bool takes_more_flux(std::size_t taken, std::size_t cells)
{
	return cells < MAX_TRACK_CELLS && taken < cells + MAX_TURN_INTERVALS;
}
