// KryoFlux stream files, the raw dumps archivists keep of a disk: one file
// per track side, holding the times between the flux transitions the drive
// head saw, for as many turns as the tool read, with the drive's index
// pulses marked in between.
//
// A stream is a run of codes.  Flux1 (0x0E to 0xFF) is an interval of the
// byte's own value in ticks of the sample clock; Flux2 (0x00 to 0x07 and a
// byte b1) is (b0 << 8) | b1; Flux3 (0x0C and two bytes) the two bytes
// big-endian; Ovl16 (0x0B) adds 65,536 ticks to the next interval; Nop1 to
// Nop3 (0x08 to 0x0A) are one to three bytes of nothing.  0x0D starts an
// out-of-band block: a type byte, a 16-bit little-endian size and that
// many payload bytes, not part of the flux.  Type 1 (stream info: stream
// position, transfer time), 2 (index: stream position, sample counter,
// index counter) and 3 (stream end: stream position, result code) hold
// 32-bit little-endian fields; type 4 (KFInfo) holds ASCII
// "name=value, name=value", among them the sample clock sck=; type 0x0D
// ends the file, and its size field is no size (writers put 0x0D0D
// there).  The stream position of a block counts the flux bytes before
// it, never the bytes of out-of-band blocks.
#pragma once

#include "image/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The sample clock of the KryoFlux board, for a stream that does not name
// its own: half its master clock of 18.432 MHz * 73 / 28, 24,027,428.57 Hz.
inline constexpr double KRYOFLUX_SAMPLE_CLOCK = 18432000.0 * 73 / 28 / 2;

// The largest stream a set's file may be: a turn of a double-density
// track takes some 50 KB of codes, so this is room for some 40 turns.
inline constexpr std::size_t KRYOFLUX_STREAM_BYTES = std::size_t{2} << 20;

// An index pulse: it came during interval flux (counted from 0; the
// number of intervals when it came after the last), sample_counter ticks
// after the transition that began that interval, ticks after the start of
// the stream's flux.  So a turn of the disk lasts the ticks from one pulse
// to the next.
struct KryofluxIndex {
	std::size_t flux;
	std::uint32_t sample_counter;
	std::uint64_t ticks;
};

struct KryofluxStream {
	std::vector<std::uint32_t> flux; // intervals in ticks of the sample clock
	std::vector<KryofluxIndex> indexes;
	double sample_clock = KRYOFLUX_SAMPLE_CLOCK; // Hz
	// Whether the stream reached its end-of-file block: a file cut short
	// holds the codes before the cut.
	bool complete = false;
};

// Reads a stream file into the stream room, whose vectors keep the room
// they hold (a set's streams are all of a size), or gives the one-line
// reason why the bytes are no KryoFlux stream: a code or block
// the description does not know, a block of the wrong size, a stream
// position that does not match the flux before it, a sample clock that is
// not a number, or no index pulse at all.  Bytes that end inside a code or
// a block end the stream there, as a cut file does.
Result<KryofluxStream> parse_kryoflux_stream(std::span<const std::uint8_t> file, KryofluxStream room = {});
