#include "image/container/pll.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The share of a transition's phase error that the clock takes over, and
// the share per cell that goes into its period.  A weaker phase pull
// averages the shift of single transitions away, a stronger one follows a
// speed that wavers from one transition to the next; this balance reads a
// disk whose transitions each stray by a quarter of a cell.  The period
// pull is weak, so that the noise of single transitions stays out of the
// period while it still follows a slow drift of a few per cent.
constexpr double PHASE_GAIN = 0.6;
constexpr double PERIOD_GAIN = 0.005;
// How far the period may stray from the nominal cell: a drive turns well
// within this of its speed, and a loop in noise must not run away.
constexpr double PERIOD_RANGE = 0.15;

// 1 / n for the runs a transition can end, so that no division lies on
// the loop's chain.
constexpr std::array<double, LONGEST_RUN + 1> make_reciprocals()
{
	std::array<double, LONGEST_RUN + 1> r{};
	for (unsigned n = 1; n <= LONGEST_RUN; n++)
		r[n] = 1.0 / n;
	return r;
}

constexpr std::array<double, LONGEST_RUN + 1> RECIPROCALS = make_reciprocals();

// Cells are gathered in a word and go to the stream four bytes at a time.
// The word holds fewer than WORD_CELLS cells after a write, and the two
// transitions before the next add at most LONGEST_RUN each, so they
// always fit in 64 bits.
constexpr unsigned WORD_CELLS = 32;
constexpr std::size_t STEPS_PER_WRITE = 2;
static_assert(WORD_CELLS - 1 + STEPS_PER_WRITE * LONGEST_RUN <= 64);
constexpr unsigned WORD_BYTES = WORD_CELLS / CELLS_PER_STREAM_BYTE;

// One loop at work: its state in locals, and where its cells go.  The
// period a transition corrects is the one used a transition later (next),
// which keeps its arithmetic off the loop's chain; a period that moves by
// a fraction of a per cent per transition loses nothing by the delay.
struct Lane {
	const double *interval;
	double cell;
	double next;
	double offset;
	double shortest;
	double longest;
	std::uint64_t word; // the cells not yet written, the last in bit 0
	unsigned bits;      // how many of them
	std::uint8_t *out;  // the next byte of the stream
};

// Makes room in the stream for every cell the intervals can make, plus
// the four bytes that a word's write may put past the end.
Lane lane_start(const Pll &pll, std::span<const double> intervals, CellStream &cells)
{
	std::size_t size = cells.bytes.size();
	cells.bytes.resize(size + most_cell_bytes(intervals.size()) + WORD_BYTES);
	return Lane{intervals.data(),
		    pll.cell,
		    pll.cell,
		    pll.offset,
		    pll.nominal * (1 - PERIOD_RANGE),
		    pll.nominal * (1 + PERIOD_RANGE),
		    cells.pending,
		    cells.pending_cells,
		    cells.bytes.data() + size};
}

// Writes the whole bytes of the word, keeps the rest as the stream's
// pending cells and the state for the next run.
void lane_end(const Lane &lane, Pll &pll, CellStream &cells)
{
	pll.cell = lane.next;
	pll.offset = lane.offset;
	std::uint8_t *out = lane.out;
	unsigned bits = lane.bits;
	for (; bits >= CELLS_PER_STREAM_BYTE; bits -= CELLS_PER_STREAM_BYTE)
		*out++ = static_cast<std::uint8_t>(lane.word >> (bits - CELLS_PER_STREAM_BYTE));
	cells.bytes.resize(static_cast<std::size_t>(out - cells.bytes.data()));
	cells.pending = static_cast<std::uint32_t>(lane.word) & ((std::uint32_t{1} << bits) - 1);
	cells.pending_cells = bits;
}

// One transition: the nearest whole number of cells since the last, by
// comparison for MFM's two to four (faster than a division), and the
// clock pulled towards it.  Always inlined, so that the lanes' state
// stays in registers.
[[gnu::always_inline]] inline void lane_step(Lane &lane)
{
	double t = lane.offset + *lane.interval++;
	double cell = lane.cell;
	unsigned n = t < 4.5 * cell
			     ? (t >= 0.5 * cell) + (t >= 1.5 * cell) + (t >= 2.5 * cell) + (t >= 3.5 * cell)
			     : static_cast<unsigned>(std::min(t / cell + 0.5, double{LONGEST_RUN + 1}));
	if (n == 0) { // a transition within the cell of the last: taken as noise
		lane.offset = t;
		return;
	}
	if (n > LONGEST_RUN) {
		n = LONGEST_RUN;
		lane.offset = 0;
	} else {
		double error = t - n * cell;
		lane.offset = error * (1 - PHASE_GAIN);
		double corrected = std::clamp(lane.next + PERIOD_GAIN * error * RECIPROCALS[n], lane.shortest,
					      lane.longest);
		lane.cell = lane.next;
		lane.next = corrected;
	}
	lane.word = lane.word << n | 1; // n - 1 cells without a transition, then one with
	lane.bits += n;
}

// Writes the word's top 32 cells every time and keeps them only once they
// are whole, which costs less than a branch taken at random every dozen
// transitions.  Called after every second step: the word then holds at
// most 31 + 2 * LONGEST_RUN cells, which fit in it.
[[gnu::always_inline]] inline void lane_write(Lane &lane)
{
	unsigned whole = lane.bits >= WORD_CELLS ? 1 : 0;
	std::uint32_t out = static_cast<std::uint32_t>(lane.word >> (lane.bits - whole * WORD_CELLS));
	lane.out[0] = static_cast<std::uint8_t>(out >> 24);
	lane.out[1] = static_cast<std::uint8_t>(out >> 16);
	lane.out[2] = static_cast<std::uint8_t>(out >> 8);
	lane.out[3] = static_cast<std::uint8_t>(out);
	lane.out += whole * WORD_BYTES;
	lane.bits -= whole * WORD_CELLS;
}

// One step, or one write, of every lane.
template <std::size_t LANES, std::size_t... K>
[[gnu::always_inline]] inline void step_all(std::array<Lane, LANES> &lanes, std::index_sequence<K...>)
{
	(lane_step(lanes[K]), ...);
}

template <std::size_t LANES, std::size_t... K>
[[gnu::always_inline]] inline void write_all(std::array<Lane, LANES> &lanes, std::index_sequence<K...>)
{
	(lane_write(lanes[K]), ...);
}

// Steps every lane count times, side by side: the lanes do not depend on
// one another, so the processor works on all their chains at once.  The
// lanes are copied to locals and stepped by name, not in a loop, which
// lets the compiler keep them in registers: the writes of the cells could
// otherwise change any lane in memory, and each transition would wait for
// the last to reach memory and come back.
template <std::size_t LANES> void lanes_step(std::array<Lane, LANES> &lanes, std::size_t count)
{
	std::array<Lane, LANES> local = lanes;
	constexpr auto all = std::make_index_sequence<LANES>();
	std::size_t i = 0;
	for (; i + STEPS_PER_WRITE <= count; i += STEPS_PER_WRITE) {
		step_all(local, all);
		step_all(local, all);
		write_all(local, all);
	}
	if (i < count) {
		step_all(local, all);
		write_all(local, all);
	}
	lanes = local;
}

// How many loops run side by side: enough to keep the processor busy
// while each waits on its own chain, few enough that their state stays
// in registers.
constexpr std::size_t SIDE_BY_SIDE = 4;

} // namespace

Pll pll_start(double nominal)
{
	return Pll{nominal, nominal, 0};
}

void pll_run(Pll &pll, std::span<const double> intervals, CellStream &cells)
{
	std::array<Lane, 1> lane{lane_start(pll, intervals, cells)};
	lanes_step(lane, intervals.size());
	lane_end(lane[0], pll, cells);
}

void pll_run_side_by_side(std::span<const PllRun> runs)
{
	std::size_t i = 0;
	for (; i + SIDE_BY_SIDE <= runs.size(); i += SIDE_BY_SIDE) {
		std::array<Lane, SIDE_BY_SIDE> lanes;
		std::size_t common = SIZE_MAX;
		for (std::size_t k = 0; k < SIDE_BY_SIDE; k++) {
			const PllRun &run = runs[i + k];
			lanes[k] = lane_start(run.pll, run.intervals, run.cells);
			common = std::min(common, run.intervals.size());
		}
		lanes_step(lanes, common);
		for (std::size_t k = 0; k < SIDE_BY_SIDE; k++) {
			const PllRun &run = runs[i + k];
			std::array<Lane, 1> lane{lanes[k]};
			lanes_step(lane, run.intervals.size() - common);
			lane_end(lane[0], run.pll, run.cells);
		}
	}
	for (; i < runs.size(); i++)
		pll_run(runs[i].pll, runs[i].intervals, runs[i].cells);
}
