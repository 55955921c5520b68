// KryoFlux stream sets: a disk as one stream file per track side (see
// kryoflux_set.hpp for their names, kryoflux_stream.hpp for their
// codes).  Each stream's flux goes through the same phase-locked loop as a
// SuperCard Pro file's, and its index pulses split it into turns of the
// disk, each another copy of every sector of the track.
#include "image/container/container.hpp"
#include "image/container/flux_track.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/container/mfm_track.hpp"
#include "image/container/pll.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr double NS_PER_SECOND = 1e9;

void run_flux(std::span<const std::uint32_t> flux, Pll &pll, CellStream &cells)
{
	std::array<double, INTERVAL_BLOCK> block;
	while (!flux.empty() && cell_count(cells) < MAX_TRACK_CELLS) {
		std::size_t n = std::min(flux.size(), block.size());
		std::copy_n(flux.begin(), n, block.begin());
		pll_run(pll, std::span(block).first(n), cells);
		flux = flux.subspan(n);
	}
}

// The copies of one side's stream: its flux through the loop, a turn
// beginning at every index pulse, the cell of each turn from its time.
void read_stream(const KryofluxStream &stream, int cylinder, int head, ContainerRead &read, CellStream &cells)
{
	clear_cells(cells);
	std::vector<std::size_t> turn_starts;
	std::span<const std::uint32_t> flux = stream.flux;
	const std::vector<KryofluxIndex> &indexes = stream.indexes;
	double tick_ns = NS_PER_SECOND / stream.sample_clock;
	auto cell_after = [&](std::size_t i) {
		return i + 1 < indexes.size()
			       ? cell_of_turn(static_cast<double>(indexes[i + 1].ticks - indexes[i].ticks),
					      tick_ns)
			       : DD_CELL_NS / tick_ns;
	};
	Pll pll = pll_start(cell_after(0));
	std::size_t done = 0;
	for (std::size_t i = 0; i < indexes.size(); i++) {
		run_flux(flux.subspan(done, indexes[i].flux - done), pll, cells);
		done = indexes[i].flux;
		if (cell_count(cells) != 0 &&
		    (turn_starts.empty() || turn_starts.back() != cell_count(cells)))
			turn_starts.push_back(cell_count(cells));
		if (i + 1 < indexes.size())
			pll.nominal = cell_after(i);
	}
	run_flux(flux.subspan(done), pll, cells);
	std::size_t track_cells = close_track(cells);
	read.tracks.push_back({cylinder, head, ""});
	read_side(read, cells.bytes, track_cells, {cylinder, head, turn_starts, {}, !stream.complete});
}

} // namespace

Result<ContainerRead> read_kryoflux_set(std::span<const std::vector<std::uint8_t>> files)
{
	ContainerRead read;
	CellStream cells;
	KryofluxStream stream;
	std::size_t tracks = std::min<std::size_t>(files.size(), DISK_TRACKS);
	for (std::size_t t = 0; t < tracks; t++) {
		if (files[t].empty())
			continue; // no such file: a track not held
		int cylinder = static_cast<int>(t) / DISK_HEADS;
		int head = static_cast<int>(t) % DISK_HEADS;
		if (files[t].size() > KRYOFLUX_STREAM_BYTES)
			return Refusal{place(cylinder, head) +
				       ": too large for a KryoFlux stream of a double-density track"};
		std::string problem = parse_kryoflux_stream(files[t], stream);
		if (!problem.empty()) {
			read.tracks.push_back({cylinder, head, problem});
			continue;
		}
		read_stream(stream, cylinder, head, read, cells);
	}
	if (!any_sector_found(read))
		return Refusal{"no MFM sector in the flux (0 of the 1,440 sectors read)"};
	return read;
}
