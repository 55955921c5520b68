// The flux decoders share their tracks out among threads where the shell
// gives them: the sectors, their damage and the refusals must come out
// the same whatever the order and the threads the groups of tracks are
// decoded in, for sound files, damaged ones and hostile ones alike.
#include "container_encoder.hpp"
#include "hostile_encoder.hpp"
#include "image/container/container.hpp"
#include "image/little_endian.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Set = std::vector<Bytes>;

// The groups last to first: a decoder that counts on the order shows.
void last_first(std::size_t count, const std::function<void(std::size_t)> &work)
{
	for (std::size_t i = count; i-- > 0;)
		work(i);
}

// Every group on a thread of its own, all at once.
void all_at_once(std::size_t count, const std::function<void(std::size_t)> &work)
{
	std::vector<std::thread> threads;
	for (std::size_t i = 0; i < count; i++)
		threads.emplace_back(work, i);
	for (std::thread &t : threads)
		t.join();
}

// What a decode gave, as text that a failed comparison shows.
struct Outcome {
	std::string reason;
	Bytes raw;
	std::vector<std::string> damage;
	bool operator==(const Outcome &) const = default;
};

Outcome outcome_of(const Result<ContainerRead> &read)
{
	if (!read.ok())
		return {read.reason(), {}, {}};
	DiskLayout disk = lay_out(read.value());
	Outcome o{"", std::move(disk.raw), {}};
	for (const DamagedSector &d : disk.damage)
		o.damage.push_back(damage_text(d));
	return o;
}

void expect_same_whatever_the_threads(const std::function<Result<ContainerRead>(const RunEach &)> &decode)
{
	Outcome alone = outcome_of(decode(one_after_another));
	EXPECT_TRUE(alone == outcome_of(decode(last_first)));
	EXPECT_TRUE(alone == outcome_of(decode(all_at_once)));
}

const Bytes &test_disk()
{
	static const Bytes disk = pseudo_random_bytes(FULL_DISK_BYTES, 1234);
	return disk;
}

// Every track's flux at another place in the same values, cut by as much:
// no two tracks alike, and far more values named than the file holds.
Bytes overlapping_scp()
{
	constexpr int TRACKS = 160;
	constexpr std::size_t REVOLUTIONS = 3;
	constexpr std::size_t TABLE_AT = 16;
	constexpr double CELL_TICKS = 80; // 2 us of 25 ns ticks
	std::vector<std::uint32_t> flux = mark_intervals(dense_marks(0, 0, 120), CELL_TICKS);
	Bytes f = shared_scp(TRACKS, REVOLUTIONS, flux, 8000000);
	for (std::size_t t = 0; t < TRACKS; t++) {
		std::size_t track_at = read_le32(f, TABLE_AT + 4 * t);
		for (std::size_t r = 0; r < REVOLUTIONS; r++) {
			std::size_t rev_at = track_at + 4 + 12 * r;
			std::size_t shift = t * REVOLUTIONS + r;
			put_le32(&f[rev_at + 4],
				 static_cast<std::uint32_t>(read_le32(f, rev_at + 4) - shift));
			put_le32(&f[rev_at + 8],
				 static_cast<std::uint32_t>(read_le32(f, rev_at + 8) + 2 * shift));
		}
	}
	return f;
}

TEST(SharedWork, AFluxFileDecodesAlikeWhateverTheThreads)
{
	const Bytes &disk = test_disk();
	Bytes damaged = encode_scp(disk, {.jitter = 0.1,
					  .drift = 0.03,
					  .faults = {{FAULT_DATA_CRC, 3, 1, 4}, {FAULT_DROP, 40, 0, 9}},
					  .faulty_revolution = 0});
	struct Case {
		const char *what;
		Bytes file;
	} cases[] = {
		{"a sound disk of two revolutions", encode_scp(disk, {.jitter = 0.1, .drift = 0.03})},
		{"sectors bad in the first revolution, read from the second", damaged},
		{"cut short within cylinder 40",
		 Bytes(damaged.begin(), damaged.begin() + damaged.size() / 2)},
		{"every track the same flux",
		 shared_scp(160, 3, mark_intervals(dense_marks(0, 0, 60), 80), 8000000)},
		{"revolutions that overlap, naming more values than the file holds", overlapping_scp()},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		expect_same_whatever_the_threads(
			[&](const RunEach &run_each) { return read_scp(c.file, run_each); });
	}
}

TEST(SharedWork, AKryofluxSetDecodesAlikeWhateverTheThreads)
{
	Set damaged = encode_kryoflux_set(
		test_disk(), {.jitter = 0.1, .faults = {{FAULT_DATA_CRC, 3, 1, 4}}, .faulty_revolution = 0});
	Set linked = damaged;
	for (std::size_t t = 20; t < 40; t++)
		linked[t] = linked[19]; // one file for many sides, as hard links make it
	Set spoilt = damaged;
	spoilt[2 * 6 + 1] = {0x0D, 0x07, 0, 0}; // a file that is no stream
	struct Case {
		const char *what;
		Set files;
	} cases[] = {
		{"a sound disk", encode_kryoflux_set(test_disk())},
		{"a sector bad in the first turn", damaged},
		{"one file named for many sides", linked},
		{"a file that is no stream", spoilt},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		expect_same_whatever_the_threads(
			[&](const RunEach &run_each) { return read_kryoflux_set(c.files, run_each); });
	}
}

} // namespace
