/*
 * Encodes flux intervals as KryoFlux stream bytes, and a raw disk as a set of such streams. For
 * each track side the set encoder gets cells from track_side_cells, turns them into one interval
 * list per revolution with flux_intervals, and hands these to encode_kryoflux_stream. There a
 * Writer collects the bytes while counting the stream position separately: interval codes and Nops
 * advance it, out-of-band blocks do not. Index, stream-info and stream-end blocks quote that
 * position, so each flux byte must be counted before a block that follows it is written.
 */
#include "kryoflux_encoder.hpp"

#include "image/little_endian.hpp"

#include <cstdio>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t NOP1 = 0x08;
constexpr std::uint8_t OVL16 = 0x0B;
constexpr std::uint8_t FLUX3 = 0x0C;
constexpr std::uint8_t OOB = 0x0D;
// A first byte from 0x0E up is itself the interval; the lower values are needed for the codes
// above and for the high byte of a Flux2.
constexpr std::uint32_t FLUX1_FIRST = 0x0E;
constexpr std::uint32_t FLUX1_LAST = 0xFF;
// Below 0x800 the high byte is at most 7, so it cannot be mistaken for NOP1 or a later code.
constexpr std::uint32_t FLUX2_END = 0x800;
constexpr std::uint32_t OVERFLOW_TICKS = 65536;

constexpr std::uint8_t STREAM_INFO = 1;
constexpr std::uint8_t INDEX = 2;
constexpr std::uint8_t STREAM_END = 3;
constexpr std::uint8_t KFINFO = 4;
constexpr std::uint8_t END_OF_FILE = 0x0D;

// The stream and where its flux stands: the flux bytes so far (the stream
// position) and when the last stream-info block was sent.
struct Writer {
	Bytes out;
	std::uint32_t position = 0;
	std::uint32_t info_at = 0;
	std::size_t intervals = 0;
};

// The size is 16 bits, low byte first, and counts the payload alone, which must therefore stay
// below 65536 bytes.
void put_block(Bytes &out, std::uint8_t type, const Bytes &payload)
{
	out.push_back(OOB);
	out.push_back(type);
	out.push_back(static_cast<std::uint8_t>(payload.size()));
	out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
	out.insert(out.end(), payload.begin(), payload.end());
}

Bytes fields(std::initializer_list<std::uint32_t> values)
{
	Bytes b;
	for (std::uint32_t v : values) {
		b.resize(b.size() + 4);
		put_le32(&b[b.size() - 4], v);
	}
	return b;
}

void put_index(Writer &w, std::uint32_t position, std::uint32_t index_clock)
{
	put_block(w.out, INDEX, fields({position, 0, index_clock}));
}

// One interval and what the options scatter after it.
void put_interval(Writer &w, std::uint32_t ticks, const KryofluxStreamOptions &o)
{
	std::size_t before = w.out.size();
	put_kryoflux_interval(w.out, ticks);
	w.position += static_cast<std::uint32_t>(w.out.size() - before);
	w.intervals++;
	// The Nop length cycles with the count: with nop_every 10, interval 10 gets a Nop2, 20 a Nop3
	// and 30 a Nop1. The n - 1 filler bytes belong to the Nop, and all n bytes count in the
	// position.
	if (o.nop_every != 0 && w.intervals % o.nop_every == 0) {
		std::size_t n = w.intervals / o.nop_every % 3 + 1;
		w.out.push_back(static_cast<std::uint8_t>(NOP1 + n - 1));
		w.out.insert(w.out.end(), n - 1, 0xAA);
		w.position += static_cast<std::uint32_t>(n);
	}
	// Checked only after a whole interval and its Nop, so blocks can lie slightly more than
	// info_every bytes apart but never split a code.
	if (o.info_every != 0 && w.position - w.info_at >= o.info_every) {
		put_block(w.out, STREAM_INFO, fields({w.position, 1000}));
		w.info_at = w.position;
	}
}

} // namespace

void put_kryoflux_interval(Bytes &out, std::uint32_t ticks)
{
	// Each Ovl16 stands for 65536 ticks and the remainder follows as a normal code: 70000 becomes
	// 0B, then 4464 as 0C 11 70.
	for (; ticks >= OVERFLOW_TICKS; ticks -= OVERFLOW_TICKS)
		out.push_back(OVL16);
	if (ticks >= FLUX1_FIRST && ticks <= FLUX1_LAST) {
		out.push_back(static_cast<std::uint8_t>(ticks));
	} else if (ticks < FLUX2_END) {
		// Also takes the values too small for Flux1: 5 becomes 00 05, and 300 becomes 01 2C.
		out.push_back(static_cast<std::uint8_t>(ticks >> 8));
		out.push_back(static_cast<std::uint8_t>(ticks));
	} else {
		out.push_back(FLUX3);
		out.push_back(static_cast<std::uint8_t>(ticks >> 8));
		out.push_back(static_cast<std::uint8_t>(ticks));
	}
}

Bytes encode_kryoflux_stream(const std::vector<std::vector<std::uint32_t>> &revolutions,
			     const KryofluxStreamOptions &o)
{
	Writer w;
	if (!o.kfinfo.empty()) {
		Bytes text(o.kfinfo.begin(), o.kfinfo.end());
		// The closing zero is part of the payload and counted in the block's size.
		text.push_back(0);
		put_block(w.out, KFINFO, text);
	}
	std::uint32_t index_clock = 0;
	// The position of an index block held back until two more intervals
	// are sent.
	std::vector<std::uint32_t> held;
	auto index_here = [&] {
		if (o.late_index)
			held.push_back(w.position);
		else
			put_index(w, w.position, index_clock);
	};
	// The clock is read when the block is sent, not when it is held. A turn needs at least two
	// intervals for its held block to go out before index_clock moves on.
	auto send_held = [&] {
		for (std::uint32_t p : held)
			put_index(w, p, index_clock);
		held.clear();
	};
	for (const std::vector<std::uint32_t> &turn : revolutions) {
		index_here();
		for (std::size_t i = 0; i < turn.size(); i++) {
			put_interval(w, turn[i], o);
			if (i == 1)
				send_held();
		}
		index_clock += 600000; // 200 ms of the index clock
	}
	// This index closes the last revolution. Two intervals follow it so that a held block trails
	// it by the same distance as the others.
	index_here();
	put_interval(w, 100, o);
	put_interval(w, 100, o);
	send_held();
	if (o.end_blocks) {
		put_block(w.out, STREAM_END, fields({w.position, 0}));
		// The end-of-file block's size field holds no size: 0x0D0D, as
		// the writers put it.
		w.out.insert(w.out.end(), {OOB, END_OF_FILE, OOB, OOB});
	}
	return w.out;
}

std::vector<Bytes> encode_kryoflux_set(std::span<const std::uint8_t> raw, const KryofluxSetOptions &o)
{
	constexpr int SET_CYLINDERS = 84;
	constexpr int DISK_CYLINDERS = 80;
	constexpr double DD_CELL_SECONDS = 2e-6;
	constexpr double INDEX_CLOCK_SHARE = 8; // ick = sck / 8
	constexpr double DD_RPM = 300;
	KryofluxStreamOptions stream = o.stream;
	// Replaces any text given in o.stream; without name_clock it names no clocks.
	stream.kfinfo = "name=tonerip test, version=1.0";
	if (o.name_clock) {
		char clocks[96];
		std::snprintf(clocks, sizeof clocks, ", sck=%.7f, ick=%.7f", o.sample_clock,
			      o.sample_clock / INDEX_CLOCK_SHARE);
		stream.kfinfo += clocks;
	}
	FluxNoise noise = flux_noise(o.jitter, o.drift, o.seed);
	std::vector<Bytes> files(2 * SET_CYLINDERS);
	for (int c = 0; c < DISK_CYLINDERS; c++)
		for (int h = 0; h < 2; h++) {
			bool dropped = false;
			for (const SectorFault &f : o.faults)
				dropped = dropped ||
					  (f.kind == FAULT_DROP_TRACK && f.cylinder == c && f.head == h);
			// A skipped track keeps its empty entry, so the others stay at 2c + h. With tracks 3,
			// only 0/0, 0/1 and 1/0 are written.
			if (dropped || 2 * c + h >= o.tracks)
				continue;
			const Bytes faulty = track_side_cells(raw, o.faults, c, h);
			// With faults in all revolutions the sound cells are never used, so a second encoding
			// is spared.
			const Bytes sound =
				o.faulty_revolution < 0 ? faulty : track_side_cells(raw, {}, c, h);
			std::vector<std::vector<std::uint32_t>> turns;
			for (int r = 0; r < o.revolutions; r++) {
				bool with_faults = o.faulty_revolution < 0 || o.faulty_revolution == r;
				// The third argument is the ticks per cell: about 48.05 at the default clock and
				// 300 rpm, about 40.05 at 360.
				turns.push_back(flux_intervals(
					with_faults ? faulty : sound,
					o.sample_clock * DD_CELL_SECONDS * DD_RPM / o.rpm, noise));
			}
			files[static_cast<std::size_t>(2 * c + h)] = encode_kryoflux_stream(turns, stream);
		}
	return files;
}
