// Writes the hostile container files that bench/budget.sh holds to the
// memory budget: small files that make a decoder meet the same sectors,
// or the same bytes of the file, over and over.  Not a test.
//
//   tonerip_bench_hostile DIR
//
// writes into DIR:
//   dense.hfe    HFE whose track list names one block for all 255 tracks,
//                the block packed with ID and data marks 224 cells apart
//   weak.hfe     the same in HFE version 3, every run of cells marked weak
//   dense.scp    SCP of 160 tracks of 32 revolutions, all of them the
//                same turn of such marks
//   ticks.scp    SCP of 160 tracks of 255 revolutions, all of them the
//                same flux of intervals of one tick
//   silent.scp   SCP of 160 tracks of 2 revolutions, each its own 100,000
//                intervals of silence (64 MB), which make the most cells
//   links/d00.0.raw ...  a KryoFlux set of 160 hard links of one stream
//                of 34 turns of such marks
//   flux1/f00.0.raw ...  a KryoFlux set of 4 streams of 2 MiB of Flux1
//                codes each
#include "hostile_encoder.hpp"
#include "image/container/container.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string stream_name(const fs::path &dir, const char *stem, int cylinder, int head)
{
	char tail[16];
	std::snprintf(tail, sizeof tail, "%02d.%d.raw", cylinder, head);
	return (dir / (std::string(stem) + tail)).string();
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: tonerip_bench_hostile DIR\n");
		return 2;
	}
	fs::path dir = argv[1];
	fs::create_directories(dir / "links");
	fs::create_directories(dir / "flux1");
	// 255 tracks of 32,767 bytes a side, all in the same 128 blocks.
	constexpr std::size_t HFE_SIDE_BYTES = 32767;
	write_file((dir / "dense.hfe").string(), hostile_hfe(false, 255, 0, HFE_SIDE_BYTES));
	write_file((dir / "weak.hfe").string(), hostile_hfe(true, 255, 0, HFE_SIDE_BYTES));

	// A turn of 100,000 cells at 2 us, in ticks of 25 ns.
	constexpr double SCP_CELL_TICKS = 80;
	constexpr std::uint32_t SCP_TURN_TICKS = 8'000'000;
	constexpr std::size_t TURN_UNITS = 100'000 / 448; // pairs of marks of 224 cells
	std::vector<std::uint32_t> turn = mark_intervals(dense_marks(0, 0, TURN_UNITS), SCP_CELL_TICKS);
	write_file((dir / "dense.scp").string(), shared_scp(160, 32, turn, SCP_TURN_TICKS));
	write_file((dir / "ticks.scp").string(),
		   shared_scp(160, 255, std::vector<std::uint32_t>(800'000, 1), SCP_TURN_TICKS));
	write_file((dir / "silent.scp").string(), silent_scp(160, 2, 100'000, SCP_TURN_TICKS));

	// The same at the KryoFlux board's sample clock, 34 turns.
	constexpr double KF_CELL_TICKS = KRYOFLUX_SAMPLE_CLOCK * 2e-6;
	std::vector<std::uint32_t> kf_turn = mark_intervals(dense_marks(0, 0, TURN_UNITS), KF_CELL_TICKS);
	std::vector<std::uint8_t> stream = encode_kryoflux_stream(std::vector(34, kf_turn));
	std::string first = stream_name(dir / "links", "d", 0, 0);
	write_file(first, stream);
	for (int c = 0; c < DISK_CYLINDERS; c++)
		for (int h = 0; h < DISK_HEADS; h++)
			if (c != 0 || h != 0)
				fs::create_hard_link(first, stream_name(dir / "links", "d", c, h));

	// Flux1 codes (0x0E to 0xFF) only, 2 MiB of them in 8 turns.
	std::uint32_t x = 1;
	for (int t = 0; t < 4; t++) {
		std::vector<std::vector<std::uint32_t>> turns(8);
		for (std::vector<std::uint32_t> &r : turns)
			for (std::size_t i = 0; i < (std::size_t{2} << 20) / 8 - 64; i++) {
				x = x * 1103515245 + 12345;
				r.push_back(0x0E + (x >> 16) % (0x100 - 0x0E));
			}
		write_file(stream_name(dir / "flux1", "f", t / 2, t % 2), encode_kryoflux_stream(turns));
	}
	return 0;
}
