// The KryoFlux stream reader case by case from the stream's description,
// against the test encoder, and the rule of which files make a set.
#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "kryoflux_encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Ticks = std::vector<std::uint32_t>;
using namespace std::string_literals;

// An index block at stream position p, and the stream's two end blocks.
Bytes index_at(std::uint8_t p)
{
	return {0x0D, 0x02, 12, 0, p, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
}
const Bytes END = {0x0D, 0x0D, 0x0D, 0x0D};

Bytes join(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes &p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

struct StreamCase {
	const char *what;
	Bytes file;
	Ticks flux;
	std::vector<std::size_t> indexes; // the intervals they fell in
	bool complete;
};

TEST(KryofluxStream, ReadsEveryCodeAndBlock)
{
	const StreamCase cases[] = {
		{"Flux1 is the byte's value",
		 join({index_at(0), {0x0E, 0xFF, 0x30}, END}),
		 {14, 255, 48},
		 {0},
		 true},
		{"Flux2 is (b0 << 8) | b1",
		 join({index_at(0), {0x00, 0x05, 0x07, 0xFF}, END}),
		 {5, 0x7FF},
		 {0},
		 true},
		{"Flux3 is the next two bytes big-endian",
		 join({index_at(0), {0x0C, 0x12, 0x34}, END}),
		 {0x1234},
		 {0},
		 true},
		{"Ovl16 adds 65,536 to the next value, and counts in the stream position",
		 join({{0x0B, 0x0B, 0x40}, index_at(3), {0x0B, 0x0C, 0x00, 0x01}, END}),
		 {2 * 65536 + 0x40, 65536 + 1},
		 {1},
		 true},
		{"Nop1 to Nop3 are codes of one to three bytes, a 0x0D among them",
		 join({{0x08, 0x40, 0x09, 0x0D, 0x41, 0x0A, 0x0D, 0x0D, 0x42}, index_at(9), END}),
		 {0x40, 0x41, 0x42},
		 {3},
		 true},
		{"a stream-info block inside the flux counts for nothing in the position",
		 join({index_at(0),
		       {0x40, 0x00, 0x41},
		       {0x0D, 0x01, 8, 0, 3, 0, 0, 0, 9, 9, 0, 0},
		       {0x42},
		       index_at(4),
		       {0x43},
		       {0x0D, 0x03, 8, 0, 5, 0, 0, 0, 0, 0, 0, 0},
		       END}),
		 {0x40, 0x41, 0x42, 0x43},
		 {0, 3},
		 true},
		{"an index sent after later flux names the interval it fell in",
		 join({{0x40, 0x00, 0x41, 0x42, 0x43}, index_at(1), index_at(4), END}),
		 {0x40, 0x41, 0x42, 0x43},
		 {1, 3},
		 true},
		{"an index at the stream's end falls after the last interval",
		 join({{0x40}, index_at(1), END}),
		 {0x40},
		 {1},
		 true},
		{"the end-of-file block ends the stream, whatever follows",
		 join({index_at(0), {0x40}, END, {0x41, 0x0D, 0x77}}),
		 {0x40},
		 {0},
		 true},
		{"a stream cut inside Flux2 ends before it",
		 join({index_at(0), {0x40, 0x01}}),
		 {0x40},
		 {0},
		 false},
		{"a stream cut inside Flux3 ends before it",
		 join({index_at(0), {0x40, 0x0C, 0x01}}),
		 {0x40},
		 {0},
		 false},
		{"a stream cut inside a block ends before it",
		 join({index_at(0), {0x40, 0x0D, 0x01, 8, 0, 1}}),
		 {0x40},
		 {0},
		 false},
	};
	for (const StreamCase &c : cases) {
		SCOPED_TRACE(c.what);
		KryofluxStream s;
		ASSERT_EQ(parse_kryoflux_stream(c.file, s), "");
		EXPECT_EQ(s.flux, c.flux);
		std::vector<std::size_t> indexes;
		for (const KryofluxIndex &i : s.indexes)
			indexes.push_back(i.flux);
		EXPECT_EQ(indexes, c.indexes);
		EXPECT_EQ(s.complete, c.complete);
	}
}

TEST(KryofluxStream, SampleClockFromKfinfo)
{
	auto clock_of = [](const std::string &text) {
		Bytes info(text.begin(), text.end());
		Bytes file = join(
			{{0x0D, 0x04, static_cast<std::uint8_t>(info.size()), 0}, info, index_at(0), END});
		KryofluxStream s;
		std::string error = parse_kryoflux_stream(file, s);
		return error.empty() ? std::to_string(s.sample_clock) : error;
	};
	EXPECT_EQ(clock_of("name=KryoFlux DiskSystem, version=3.00s"), std::to_string(KRYOFLUX_SAMPLE_CLOCK));
	EXPECT_EQ(clock_of("sck=24027428.5714286, ick=3003428.5714286"), "24027428.571429");
	EXPECT_EQ(clock_of("name=x, sck=25000000, ick=3125000\0"s), "25000000.000000");
	EXPECT_EQ(clock_of("host_time=12:00:00, sck=48000000.5"), "48000000.500000");
	EXPECT_EQ(clock_of("sck=2,4e7"), "KryoFlux sample clock 2,4e7 is not a clock in Hz");
	EXPECT_EQ(clock_of("sck=0"), "KryoFlux sample clock 0 is not a clock in Hz");
	EXPECT_EQ(clock_of("sck="), "KryoFlux sample clock  is not a clock in Hz");
}

TEST(KryofluxStream, RefusesWhatIsNoStream)
{
	const std::pair<Bytes, std::string> cases[] = {
		{{}, "no index pulse in the KryoFlux stream"},
		{{0x40, 0x41, 0x0D, 0x0D, 0, 0}, "no index pulse in the KryoFlux stream"},
		{join({index_at(0), {0x0D, 0x05, 0, 0}}), "KryoFlux block of unknown type 5"},
		{join({index_at(0), {0x0D, 0x00, 0, 0}}), "KryoFlux block of unknown type 0"},
		{{0x0D, 0x02, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "KryoFlux block of 8 bytes where 12 belong"},
		{join({{0x40}, index_at(2)}), "KryoFlux stream position 2 where the flux has 1 bytes"},
		{join({index_at(0), {0x40, 0x0D, 0x01, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
		 "KryoFlux stream position 0 where the flux has 1 bytes"},
		{join({index_at(0), {0x40, 0x0D, 0x03, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0}}),
		 "KryoFlux stream position 2 where the flux has 1 bytes"},
		// A raw sampler image: four zero bytes and a kind signature.
		{{0, 0, 0, 0, 'S', '5', '5', '0', 0x0D, 0x20, 0, 0}, "KryoFlux block of unknown type 32"},
	};
	for (const auto &[file, reason] : cases) {
		KryofluxStream s;
		EXPECT_EQ(parse_kryoflux_stream(file, s), reason);
	}
}

// What the encoder writes reads back as it was given, whatever codes and
// blocks it scatters in between.
TEST(KryofluxStream, RoundTripsTheEncoder)
{
	Ticks turn0, turn1;
	for (std::uint32_t i = 0; i < 3000; i++) {
		turn0.push_back(i % 7 == 0 ? 14 + i : 48 + i % 150);
		turn1.push_back(i == 5 ? 200000 : 96 + i % 97);
	}
	const KryofluxStreamOptions options[] = {
		{},
		{.kfinfo = "", .info_every = 100, .nop_every = 7, .late_index = true},
		{.info_every = 1, .nop_every = 1},
	};
	for (const KryofluxStreamOptions &o : options) {
		KryofluxStream s;
		ASSERT_EQ(parse_kryoflux_stream(encode_kryoflux_stream({turn0, turn1}, o), s), "");
		Ticks want = turn0;
		want.insert(want.end(), turn1.begin(), turn1.end());
		want.insert(want.end(), {100, 100});
		EXPECT_EQ(s.flux, want);
		ASSERT_EQ(s.indexes.size(), 3u);
		EXPECT_EQ(s.indexes[0].flux, 0u);
		EXPECT_EQ(s.indexes[1].flux, turn0.size());
		EXPECT_EQ(s.indexes[2].flux, turn0.size() + turn1.size());
		EXPECT_TRUE(s.complete);
	}
}

TEST(KryofluxSet, NamesTheFilesOfTheSet)
{
	std::vector<std::string> set = kryoflux_set_paths("disks/demo37.1.raw");
	ASSERT_EQ(set.size(), 168u);
	EXPECT_EQ(set[0], "disks/demo00.0.raw");
	EXPECT_EQ(set[1], "disks/demo00.1.raw");
	EXPECT_EQ(set[75], "disks/demo37.1.raw");
	EXPECT_EQ(set[167], "disks/demo83.1.raw");
	// The name's own digits before cc belong to the name.
	EXPECT_EQ(kryoflux_set_paths("track100.0.raw")[2], "track101.0.raw");
	EXPECT_EQ(kryoflux_set_paths("00.0.raw")[3], "01.1.raw");
	for (const char *other : {"demo84.0.raw", "demo00.2.raw", "demo0.0.raw", "demo00.0.RAW",
				  "demo00.0.raw.xz", "demoa0.0.raw", "demo00-0.raw", "demo.img", ".raw", ""})
		EXPECT_TRUE(kryoflux_set_paths(other).empty()) << other;
}

} // namespace
