// The KryoFlux stream reader case by case from the stream's description,
// against the test encoder; the rule of which files make a set; and whole
// sets as the test encoder writes them (noise, damage, files missing, cut
// or not streams at all) decoded to the raw image and its damage.
#include "image/container/kryoflux_set.hpp"
#include "image/container/kryoflux_stream.hpp"
#include "image/decode_image.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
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
		{"an index sent late at a position before the first interval falls in the first",
		 join({{0x08, 0x40, 0x41}, index_at(0), END}),
		 {0x40, 0x41},
		 {0},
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
	// The text's closing zero byte ends its last item, the clock too.
	EXPECT_EQ(clock_of("name=x, sck=25000000\0"s), "25000000.000000");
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
		// Each turn lasts its intervals' ticks.
		EXPECT_EQ(s.indexes[1].ticks - s.indexes[0].ticks,
			  std::accumulate(turn0.begin(), turn0.end(), 0u));
		EXPECT_EQ(s.indexes[2].ticks - s.indexes[1].ticks,
			  std::accumulate(turn1.begin(), turn1.end(), 0u));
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

// A whole disk of pseudo-random bytes behind an S-550 kind signature, so
// that a sector put in the wrong place shows.
const Bytes &random_disk()
{
	static const Bytes disk = [] {
		Bytes d = pseudo_random_bytes(FULL_DISK_BYTES, 4711);
		const Bytes signature = {0, 0, 0, 0, 'S', '5', '5', '0'};
		std::copy(signature.begin(), signature.end(), d.begin());
		return d;
	}();
	return disk;
}

using Set = std::vector<Bytes>;

struct SetCase {
	const char *what;
	KryofluxSetOptions options;
	std::function<void(Set &)> change = [](Set &) {};
	std::vector<std::string> damage{}; // damage_text of each
};

// Every sector the damage does not name is the disk's own; those it names
// missing are zeros, those read with an error hold the bytes as read.
void expect_disk(const DecodedImage &decoded, const std::vector<std::string> &damage)
{
	std::vector<std::string> texts;
	for (const DamagedSector &d : decoded.damage)
		texts.push_back(damage_text(d));
	EXPECT_EQ(texts, damage);
	Bytes want = random_disk();
	for (const DamagedSector &d : decoded.damage)
		if (d.why == DAMAGE_MISSING)
			std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(
							   raw_sector_offset(d.cylinder, d.head, d.sector)),
				    SECTOR_BYTES, 0);
	EXPECT_TRUE(decoded.image == want);
}

std::vector<std::string> track_damage(int cylinder, int head, const std::string &reason)
{
	std::vector<std::string> texts(TRACK_SECTORS, "cylinder " + std::to_string(cylinder) + " head " +
							      std::to_string(head) + ": " + reason);
	return texts;
}

TEST(KryofluxSet, DecodesToTheRawImage)
{
	const SetCase cases[] = {
		{"two turns, jitter and drift, Nop codes, stream-info blocks and late index blocks in the "
		 "flux",
		 {.jitter = 0.1,
		  .drift = 0.03,
		  .stream = {.info_every = 500, .nop_every = 101, .late_index = true}}},
		{"one turn, and no sample clock named: the board's own",
		 {.revolutions = 1, .name_clock = false}},
		{"a sample clock of 48 MHz named in KFInfo", {.sample_clock = 48e6}},
		{"a drive of 360 rpm, 5 % fast, with drift", {.rpm = 360 * 1.05, .drift = 0.02}},
		{"a sector bad in one turn is taken from the other",
		 {.faults = {{FAULT_DATA_CRC, 3, 1, 4}, {FAULT_DROP, 40, 0, 9}}, .faulty_revolution = 0}},
		{"a sector bad in the last turn of three, the first read clean",
		 {.revolutions = 3,
		  .faults = {{FAULT_DATA_CRC, 3, 1, 4}, {FAULT_DROP, 40, 0, 9}},
		  .faulty_revolution = 2}},
		{"a sector bad in every turn",
		 {.revolutions = 1, .faults = {{FAULT_DATA_CRC, 3, 1, 4}}},
		 [](Set &) {},
		 {"cylinder 3 head 1 sector 4: data CRC error"}},
		{"files missing from the set are missing tracks",
		 {.revolutions = 1, .faults = {{FAULT_DROP_TRACK, 5, 0, 0}, {FAULT_DROP_TRACK, 79, 1, 0}}},
		 [](Set &) {},
		 [] {
			 std::vector<std::string> d = track_damage(5, 0, "track missing");
			 std::vector<std::string> last = track_damage(79, 1, "track missing");
			 d.insert(d.end(), last.begin(), last.end());
			 return d;
		 }()},
		{"a file of the set that is no stream, and one past the disk's 80 cylinders, passed over",
		 {.revolutions = 1},
		 [](Set &set) {
			 set[2 * 6 + 1] = {0x0D, 0x07, 0, 0};
			 set[2 * 82] = {1, 2, 3};
		 },
		 track_damage(6, 1, "KryoFlux block of unknown type 7")},
	};
	for (const SetCase &c : cases) {
		SCOPED_TRACE(c.what);
		Set set = encode_kryoflux_set(random_disk(), c.options);
		c.change(set);
		Result<DecodedImage> decoded = decode_kryoflux_set(set);
		ASSERT_TRUE(decoded.ok()) << decoded.reason();
		expect_disk(decoded.value(), c.damage);
	}
}

// A stream cut short holds the sectors before the cut: those after it are
// missing, the others read.
TEST(KryofluxSet, ReadsACutStreamAsFarAsItGoes)
{
	Set set = encode_kryoflux_set(random_disk(), {.revolutions = 1});
	set[2 * 9].resize(set[2 * 9].size() / 2);
	Result<DecodedImage> decoded = decode_kryoflux_set(set);
	ASSERT_TRUE(decoded.ok()) << decoded.reason();
	std::vector<std::string> damage;
	for (int s = 5; s <= TRACK_SECTORS; s++)
		damage.push_back("cylinder 9 head 0 sector " + std::to_string(s) + ": missing");
	expect_disk(decoded.value(), damage);
}

TEST(KryofluxSet, RefusesWhatCannotBeADisk)
{
	const Set plain = encode_kryoflux_set(random_disk(), {.revolutions = 1});
	const std::pair<std::function<void(Set &)>, std::string> cases[] = {
		{[](Set &set) { set[3].resize(KRYOFLUX_STREAM_BYTES + 1); },
		 "cylinder 1 head 1: too large for a KryoFlux stream of a double-density track"},
		{[](Set &set) { set[0].clear(); },
		 "cylinder 0 head 0: track missing (1,431 of the 1,440 sectors read)"},
		{[](Set &set) { set = Set(KRYOFLUX_SET_FILES); },
		 "no MFM sector in the flux (0 of the 1,440 sectors read)"},
	};
	for (const auto &[change, reason] : cases) {
		Set set = plain;
		change(set);
		Result<DecodedImage> decoded = decode_kryoflux_set(set);
		ASSERT_FALSE(decoded.ok());
		EXPECT_EQ(decoded.reason(), reason);
	}
}

// Which bytes make the file named like one of a set the set: a stream.
TEST(KryofluxSet, ReadsTheSetOnlyForAStream)
{
	const Set set = encode_kryoflux_set(random_disk(), {.revolutions = 1});
	EXPECT_EQ(kryoflux_set_of("d/disk07.1.raw", set[15]).size(), 168u);
	EXPECT_TRUE(kryoflux_set_of("d/disk07.1.img", set[15]).empty());
	EXPECT_TRUE(kryoflux_set_of("d/disk07.1.raw", random_disk()).empty());
	EXPECT_TRUE(kryoflux_set_of("d/disk07.1.raw", {}).empty());
	// One too large to decode is a stream still: the set refuses it.
	Bytes too_large = set[15];
	too_large.resize(KRYOFLUX_STREAM_BYTES + 1);
	EXPECT_EQ(kryoflux_set_of("d/disk07.1.raw", too_large).size(), 168u);
}

// What the program does with the file name of a folder that holds files:
// its listing, and an export of every tone with the files it writes.
struct Outcome {
	std::string out;
	std::string err;
	int status = 0;
	std::map<std::string, Bytes> files;
	bool operator==(const Outcome &) const = default;
};

Outcome run_on(const std::map<std::string, Bytes> &folder, const std::string &name)
{
	ScratchDir dir;
	std::filesystem::create_directory(dir.file("in"));
	std::filesystem::create_directory(dir.file("out"));
	for (const auto &[file, bytes] : folder)
		write_file(dir.file("in/" + file), bytes);
	Outcome o;
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"-l", "../in/" + name},
	      std::vector<std::string>{"-x", "../in/" + name, "11-48"}}) {
		RunResult r = run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.file("out")});
		o.out += r.out;
		o.err += r.err;
		o.status = o.status * 10 + r.status;
	}
	for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(dir.file("out")))
		o.files[e.path().filename().string()] = read_file(e.path().string());
	return o;
}

// A disk of two tones whose wave data lies on cylinders 8 to 11.
Bytes tone_disk()
{
	Bytes img = blank_image("S550", "KRYOFLUX SET", FULL_DISK_BYTES);
	const ToneFields tones[] = {
		{.name = "FIRST", .segment_count = 1, .end_point = 12000},
		{.name = "SECOND",
		 .segment_top = 1,
		 .segment_count = 1,
		 .start_point = 10,
		 .end_point = 12288},
	};
	for (int slot = 0; slot < 2; slot++) {
		set_tone(img, slot, tones[slot]);
		std::vector<std::uint16_t> codes(SEGMENT_SAMPLES);
		for (std::size_t i = 0; i < codes.size(); i++)
			codes[i] = static_cast<std::uint16_t>((i * (7 + slot)) & 0xFFF);
		put_tone_samples(img, tones[slot], codes);
	}
	return img;
}

// Through the real program: a set named by any of its files lists and
// exports as the same disk in an SCP file with the same damage, sectors bad
// and files missing included; a file named like one of a set that is no
// stream is read as what it holds.
TEST(KryofluxSet, ThroughTheProgram)
{
	const Bytes disk = tone_disk();
	const std::vector<SectorFault> faults = {{FAULT_DATA_CRC, 9, 0, 3}, {FAULT_DROP_TRACK, 10, 1, 0}};
	std::map<std::string, Bytes> set_folder;
	Set set = encode_kryoflux_set(disk, {.revolutions = 1, .jitter = 0.05, .faults = faults});
	for (std::size_t t = 0; t < set.size(); t++)
		if (!set[t].empty())
			set_folder[kryoflux_set_paths("disk00.0.raw")[t]] = set[t];
	Outcome scp =
		run_on({{"disk.scp", encode_scp(disk, {.revolutions = 1, .faults = faults})}}, "disk.scp");
	EXPECT_NE(scp.err, "");
	EXPECT_EQ(scp.files.size(), 2u);
	for (const char *name : {"disk00.0.raw", "disk41.1.raw"}) {
		Outcome kf = run_on(set_folder, name);
		EXPECT_EQ(kf.out, scp.out) << name;
		// The same lines, naming the file named.
		std::string err = scp.err;
		for (std::size_t at; (at = err.find("disk.scp")) != std::string::npos;)
			err.replace(at, 8, name);
		EXPECT_EQ(kf.err, err) << name;
		EXPECT_EQ(kf.status, scp.status) << name;
		EXPECT_TRUE(kf.files == scp.files) << name;
	}
	// A file the set lacks names nothing: it cannot be opened.
	EXPECT_TRUE(run_on(set_folder, "disk10.1.raw") == run_on({}, "disk10.1.raw"));

	const Bytes junk = {1, 2, 3, 0x0D, 0x04, 0, 0};
	EXPECT_TRUE(run_on({{"junk00.0.raw", junk}}, "junk00.0.raw") ==
		    run_on({{"junk.bin", junk}}, "junk.bin"));
	EXPECT_TRUE(run_on({{"disk00.0.raw", disk}}, "disk00.0.raw") ==
		    run_on({{"disk.img", disk}}, "disk.img"));
}

// A file of the set that cannot be read (a folder of its name) fails the
// run, naming it: a read error is not the end of the file.
TEST(KryofluxSet, AReadErrorInAFileOfTheSetFails)
{
	ScratchDir dir;
	Set set = encode_kryoflux_set(tone_disk(), {.revolutions = 1});
	for (std::size_t t = 0; t < set.size(); t++)
		if (!set[t].empty() && t != 11)
			write_file(dir.file(kryoflux_set_paths("disk00.0.raw")[t]), set[t]);
	std::filesystem::create_directory(dir.file("disk05.1.raw"));
	for (const char *mode : {"-l", "-x"}) {
		RunResult r =
			run_program(TONERIP_BINARY, {mode, "disk00.0.raw"}, RunOptions{.cwd = dir.path});
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "tonerip: disk05.1.raw: Is a directory\n");
		EXPECT_EQ(r.status, mode == std::string("-l") ? 2 : 1);
	}
	EXPECT_EQ(dir.list().size(), 160u);
}

// A file of the set that is there but no plain file is never read, lest
// the run wait for ever on it (a FIFO, a pipe that never ends reached
// through /dev/stdin), nor is one that cannot be opened taken for a track
// the set lacks: each fails the run, naming it, as a read error does.
TEST(KryofluxSet, AFileOfTheSetThatIsNoPlainFileFails)
{
	SKIP_WITHOUT(SPECIAL_FILES);
	const char *not_plain = "not a plain file (a FIFO, a device or a socket)";
	struct Case {
		const char *what;
		std::string make;  // shell commands that put disk05.1.raw in place
		std::string input; // the run's standard input
		std::string reason;
	} cases[] = {
		{"a FIFO", "mkfifo disk05.1.raw", "</dev/null", not_plain},
		// Opened for reading and writing, the FIFO hold never ends.
		{"a link to standard input, a pipe that never ends",
		 "ln -s /dev/stdin disk05.1.raw && mkfifo hold", "0<>hold", not_plain},
		{"a link to a device", "ln -s /dev/null disk05.1.raw", "</dev/null", not_plain},
		{"a socket",
		 "command -v python3 >/dev/null || exit 77; python3 -c 'import socket; "
		 "socket.socket(socket.AF_UNIX).bind(\"disk05.1.raw\")'",
		 "</dev/null", not_plain},
		{"a link to itself", "ln -s disk05.1.raw disk05.1.raw", "</dev/null", std::strerror(ELOOP)},
		// Root may read any file: the run is then nobody's, where setpriv
		// can make it so.
		{"a file its reader may not read",
		 "cp disk00.0.raw disk05.1.raw && chmod 0 disk05.1.raw && chmod 755 . && "
		 "{ [ \"$(id -u)\" != 0 ] || command -v setpriv >/dev/null || exit 77; }",
		 "</dev/null", std::strerror(EACCES)},
	};
	const std::string as_nobody_when_root = "if [ \"$(id -u)\" = 0 ]; then set -- setpriv --reuid=65534 "
						"--regid=65534 --clear-groups; fi; \"$@\" ";
	Set set = encode_kryoflux_set(tone_disk(), {.revolutions = 1});
	for (const Case &c : cases) {
		ScratchDir dir;
		for (std::size_t t = 0; t < set.size(); t++)
			if (!set[t].empty() && t != 11)
				write_file(dir.file(kryoflux_set_paths("disk00.0.raw")[t]), set[t]);
		RunResult made = run_shell(c.make, RunOptions{.cwd = dir.path});
		if (made.status == 77) {
			std::printf("%s: skipped, %s\n", c.what,
				    c.reason == not_plain
					    ? "no python3 to make a socket with"
					    : "root may read any file, and there is no setpriv");
			continue;
		}
		ASSERT_EQ(made.status, 0) << c.what << ": " << made.err;
		for (const char *mode : {"-l", "-x"}) {
			// A run that waits for ever is cut off, and its status says so.
			RunResult r = run_shell(as_nobody_when_root + "timeout 20 " +
							program_command(TONERIP_BINARY) + " " + mode +
							" disk00.0.raw " + c.input,
						RunOptions{.cwd = dir.path});
			EXPECT_EQ(r.out, "") << c.what;
			EXPECT_EQ(r.err, "tonerip: disk05.1.raw: " + c.reason + "\n") << c.what;
			EXPECT_EQ(r.status, mode == std::string("-l") ? 2 : 1) << c.what;
		}
	}
}

// A set named by its damaged file (one index block's size said 11, not
// 12) lists and exports as when a sound file names it: the damage a
// warning, the file named in it.
TEST(KryofluxSet, ADamagedFileNamesItsSet)
{
	Set set = encode_kryoflux_set(tone_disk(), {.revolutions = 1});
	std::map<std::string, Bytes> folder;
	for (std::size_t t = 0; t < set.size(); t++)
		if (!set[t].empty())
			folder[kryoflux_set_paths("disk00.0.raw")[t]] = set[t];
	Bytes &damaged = folder["disk05.1.raw"];
	const Bytes index_block = {0x0D, 0x02, 12, 0};
	auto at = std::search(damaged.begin(), damaged.end(), index_block.begin(), index_block.end());
	ASSERT_NE(at, damaged.end());
	at[2] = 11;
	Outcome sound = run_on(folder, "disk00.0.raw");
	Outcome named = run_on(folder, "disk05.1.raw");
	ASSERT_NE(sound.err.find("cylinder 5 head 1"), std::string::npos) << sound.err;
	EXPECT_EQ(sound.out.substr(0, 11), "S-550 disk ");
	std::string err = sound.err;
	for (std::size_t found; (found = err.find("disk00.0.raw")) != std::string::npos;)
		err.replace(found, 12, "disk05.1.raw");
	EXPECT_EQ(named.out, sound.out);
	EXPECT_EQ(named.err, err);
	EXPECT_EQ(named.status, sound.status);
	EXPECT_TRUE(named.files == sound.files);
}

} // namespace
