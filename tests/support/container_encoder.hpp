// A test encoder for the floppy containers, written from the formats'
// descriptions: it turns a raw sampler image into an HFE version 1 file
// (the MFM cells of each track, with gaps, sync marks and CRCs) or into an
// ImageDisk file, and can damage either in targeted ways.
//
//   std::vector<std::uint8_t> hfe = encode_hfe(raw);
//   std::vector<std::uint8_t> imd = encode_imd(raw, {.extra_cylinders = 2});
//   std::vector<std::uint8_t> bad = encode_hfe(raw, {.faults = {{FAULT_DATA_CRC, 3, 1, 4}}});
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

// The 16 MFM cells of a data byte, the first in the top bit, after a data
// bit previous_bit.
std::uint16_t mfm_encode_byte(std::uint8_t byte, bool previous_bit);

// Where the header of an HFE file keeps the block of its track list, and
// the list its first track's block and length (in the files encode_hfe
// writes).
inline constexpr std::size_t HFE_TRACK_LIST_FIELD = 18;
inline constexpr std::size_t HFE_FIRST_TRACK_ENTRY = 512;
inline constexpr std::size_t HFE_TRACK_ENTRY_BYTES = 4;
