// A test encoder for the floppy containers, written from the formats'
// descriptions: it turns a raw sampler image into an HFE file of version 1
// or 3 (the MFM cells of each track, with gaps, sync marks and CRCs), into
// an ImageDisk file or into an SCP flux file (the cells as the times
// between flux transitions, with jitter and speed drift if asked), and can
// damage each in targeted ways.
//
//   std::vector<std::uint8_t> hfe = encode_hfe(raw);
//   std::vector<std::uint8_t> imd = encode_imd(raw, {.extra_cylinders = 2});
//   std::vector<std::uint8_t> bad = encode_hfe(raw, {.faults = {{FAULT_DATA_CRC, 3, 1, 4}}});
//   std::vector<std::uint8_t> scp = encode_scp(raw, {.jitter = 0.1, .drift = 0.03});
//
// A raw image shorter than a whole disk is encoded as if zero-filled.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum FaultKind {
	FAULT_DROP,        // the sector is not written
	FAULT_DROP_TRACK,  // the track is not written (HFE: a track of no bytes)
	FAULT_ID_CRC,      // HFE: the ID's CRC is off
	FAULT_DATA_CRC,    // HFE: the data's CRC is off
	FAULT_NO_DATA,     // HFE: gap bytes where the data record should be
	FAULT_DATA_MARK,   // HFE: the data record has mark value (0xF8: deleted)
	FAULT_SIZE_CODE,   // size code value (IMD: for the whole track)
	FAULT_ID_CYLINDER, // the ID names cylinder value (IMD: in a cylinder map)
	FAULT_ID_SECTOR,   // the ID names sector value
	FAULT_SECOND_COPY, // a second copy at the end of the track, its bytes XOR value
	FAULT_RECORD_TYPE, // IMD: the sector record has type value
	FAULT_TRACK_MODE,  // IMD: the track has mode value
	FAULT_WEAK_BYTE,   // HFE version 3 with opcodes: a weak byte (RAND) in the data
};

// A fault at one sector; track faults ignore the sector.
struct SectorFault {
	FaultKind kind;
	int cylinder;
	int head;
	int sector;
	int value = 0;
};

// Cells per side of one turn at 250 kbit/s and 300 rpm: 50,000 data bits,
// 100,000 cells, 12,500 bytes.
inline constexpr std::size_t DD_SIDE_BYTES = 12500;

struct HfeOptions {
	std::string signature = "HXCPICFE";
	int revision = 0;
	int encoding = 0;                           // 0: ISO/IBM MFM
	std::array<int, 2> track0_encoding{-1, -1}; // per side; -1: none of its own
	int cylinders = 80;
	int sides = 2;
	std::size_t side_bytes = DD_SIDE_BYTES;
	// The start of every track repeated after its end, as a track written
	// for longer than one turn holds it.
	std::size_t wrap_bytes = 0;
	// Track n (2 * cylinder + head) begins with n * skew_step % 16 gap
	// cells more, so that its records start at every bit position.
	int skew_step = 0;
	// Every track turned by that many bytes, so that the records at its
	// end run on into its start.
	std::size_t rotate_bytes = 0;
	std::vector<SectorFault> faults{};
	int bit_rate = 250;   // kbit/s, in the header
	bool doubled = false; // every cell stored twice (with a bit rate of 500)
	// Version 3 opcodes in every side: the index and the bit rate at its
	// start, NOPs here and there, and bytes split by SKIPBITS into two
	// halves (some inside sector data); and a weak byte (RAND) for each
	// FAULT_WEAK_BYTE.
	bool opcodes = false;
};

// A flux file of the disk: every track's cells turned into the intervals
// between flux transitions, for each revolution.
struct ScpOptions {
	int revolutions = 2;
	int resolution = 0; // ticks of 25 ns * (resolution + 1)
	// Each transition moved by up to this share of a cell (2 us), at
	// random, as a drive's peak shift and noise move it: the interval
	// before it grows by what the one after loses.  And the disk's speed
	// swinging by up to drift over each turn, once faster, once slower.
	double jitter = 0;
	double drift = 0;
	std::uint32_t seed = 1;
	// The faults (HFE kinds) of the cells, in the one revolution faulty
	// (counted from 0), or in all when it is -1.
	std::vector<SectorFault> faults{};
	int faulty_revolution = -1;
	int heads = 0; // the header's heads byte
	int last_track = 159;
	// The drive's speed: at 360 rpm the same cells pass in 5/6 of the
	// time, and the header's flags say so.
	double rpm = 300;
	// The first cells of every turn without a transition, as over an
	// unformatted stretch: a silence longer than 65,535 ticks takes the
	// overflow entries of the format.
	std::size_t silent_cells = 0;
	// The speed wavering within a turn (see FluxNoise).
	double waver = 0;
	double waver_cycles = 0;
};

struct ImdOptions {
	int cylinders = 80;
	int heads = 2;
	int extra_cylinders = 0; // past the raw image, filled with their number
	std::vector<int> interleave{1, 3, 5, 7, 9, 2, 4, 6, 8};
	bool compress = true; // a sector of one repeated byte as one byte
	bool cylinder_map = false;
	bool head_map = false;
	int mode = 5; // MFM at 250 kbit/s
	std::vector<SectorFault> faults{};
};

std::vector<std::uint8_t> encode_hfe(std::span<const std::uint8_t> raw, const HfeOptions &options = {});
std::vector<std::uint8_t> encode_imd(std::span<const std::uint8_t> raw, const ImdOptions &options = {});
std::vector<std::uint8_t> encode_scp(std::span<const std::uint8_t> raw, const ScpOptions &options = {});

// The cells of one turn of a side, as encode_hfe writes them (the first
// cell of a byte in its lowest bit), with the faults of HFE's kinds.
std::vector<std::uint8_t> track_side_cells(std::span<const std::uint8_t> raw,
					   const std::vector<SectorFault> &faults, int cylinder, int head);

// How a drive's flux strays from the cells, for the flux encoders: each
// transition moved at random by up to jitter of a cell (the interval
// before it grows by what the one after loses), and the disk's speed
// swinging by up to drift over each turn, once faster, once slower.  The
// state of its random numbers goes on from one turn to the next.
// And, where waver is not 0, the speed wavering by up to waver a further
// waver_cycles times a turn, as a motor that hunts for its speed does.
struct FluxNoise {
	double jitter;
	double drift;
	std::uint64_t state;
	double waver = 0;
	double waver_cycles = 0;
};
FluxNoise flux_noise(double jitter, double drift, std::uint32_t seed, double waver = 0,
		     double waver_cycles = 0);

// One turn of a side's cells (as track_side_cells gives them) as the
// intervals between its flux transitions, cell_ticks to a cell; the
// transitions of its first silent_cells cells left out.
std::vector<std::uint32_t> flux_intervals(const std::vector<std::uint8_t> &cells, double cell_ticks,
					  FluxNoise &noise, std::size_t silent_cells = 0);

// The 16 MFM cells of a data byte, the first in the top bit, after a data
// bit previous_bit.
std::uint16_t mfm_encode_byte(std::uint8_t byte, bool previous_bit);

// Where the header of an HFE file keeps the block of its track list, and
// the list its first track's block and length (in the files encode_hfe
// writes).
inline constexpr std::size_t HFE_TRACK_LIST_FIELD = 18;
inline constexpr std::size_t HFE_FIRST_TRACK_ENTRY = 512;
inline constexpr std::size_t HFE_TRACK_ENTRY_BYTES = 4;
