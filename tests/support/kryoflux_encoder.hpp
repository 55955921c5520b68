// A test encoder for KryoFlux stream files, written from the stream's
// published description: flux intervals become Flux1, Flux2 or Flux3 codes
// (with Ovl16 for the long ones), the index pulses, the stream's end and a
// KFInfo text become out-of-band blocks, and Nop codes and stream-info
// blocks can be scattered inside the flux as the board sends them.
//
//   std::vector<std::uint8_t> file = encode_kryoflux_stream({turn0, turn1}, {.info_every = 1000});
//   std::vector<std::vector<std::uint8_t>> set = encode_kryoflux_set(raw, {.jitter = 0.1});
#pragma once

#include "container_encoder.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct KryofluxStreamOptions {
	// The KFInfo text at the start; empty: no KFInfo block.
	std::string kfinfo = "name=tonerip test, sck=24027428.5714285, ick=3003428.5714285625";
	// A stream-info block after every so many flux bytes (0: none).
	std::size_t info_every = 0;
	// A Nop1, Nop2 or Nop3 after every so many intervals (0: none).
	std::size_t nop_every = 0;
	// Every index block sent two intervals after the one it fell in, as
	// the board sends it when its buffers are busy, its position naming
	// the earlier interval.
	bool late_index = false;
	// The stream-end and end-of-file blocks.
	bool end_blocks = true;
};

// A stream of the revolutions' intervals (ticks of the sample clock), one
// after the other, with an index pulse at the start of each and one after
// the last, which is followed by one more interval as a drive goes on
// turning.
std::vector<std::uint8_t> encode_kryoflux_stream(const std::vector<std::vector<std::uint32_t>> &revolutions,
						 const KryofluxStreamOptions &options = {});

// The codes of one interval: Flux1, Flux2 or Flux3 after as many Ovl16 as
// it needs.
void put_kryoflux_interval(std::vector<std::uint8_t> &out, std::uint32_t ticks);

// A whole disk as a KryoFlux set: the stream of every side's turns.
struct KryofluxSetOptions {
	int revolutions = 2;
	// The sample clock of the intervals; KFInfo names it (sck=) unless it
	// is the board's own and name_clock is false.
	double sample_clock = 24027428.5714285;
	bool name_clock = true;
	// The drive's speed: at 360 rpm the same cells pass in 5/6 of the time.
	double rpm = 300;
	double jitter = 0; // as in FluxNoise
	double drift = 0;
	std::uint32_t seed = 1;
	// The faults (HFE kinds) of the cells, in the one revolution faulty
	// (counted from 0), or in all when it is -1.  FAULT_DROP_TRACK leaves
	// the track's file out of the set.
	std::vector<SectorFault> faults{};
	int faulty_revolution = -1;
	// Only the files of the first tracks (2 * cylinder + head) are written.
	int tracks = 160;
	// Everything but the KFInfo text.
	KryofluxStreamOptions stream{};
};

// The files of the set, that of cylinder c, head h at 2c + h, for the 84
// cylinders a set may name: those past the 80 of the disk, and those left
// out, are empty.
std::vector<std::vector<std::uint8_t>> encode_kryoflux_set(std::span<const std::uint8_t> raw,
							   const KryofluxSetOptions &options = {});
