// The "smpl" chunk of -s, end to end: each tone's original key and loop
// as the real binary writes them, byte for byte, and as libsndfile reads
// them back.
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"
#include "wav_oracle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::uint16_t>;

constexpr int N = SEGMENT_SAMPLES; // every test tone has one segment

void expect_smpl_wav(const std::string &path, const SmplFields &e, const Codes &codes)
{
	EXPECT_EQ(read_file(path), expected_smpl_wav(e, codes)) << path;
	oracle_check_wav(path, e.rate, codes);
	oracle_check_instrument(path, e);
}

// Codes that differ from sample to sample and from tone to tone, so that
// a span off by one shows.
Codes segment_codes(int slot)
{
	Codes c(N);
	for (int i = 0; i < N; i++)
		c[i] = static_cast<std::uint16_t>((i * 37 + slot * 101) & 0xFFF);
	return c;
}

// The samples written: the span between the points held to the segment,
// or under -r the whole segment.
Codes written(const Codes &all, bool raw, std::uint32_t start, std::uint32_t end)
{
	if (raw)
		return all;
	std::uint32_t first = std::min<std::uint32_t>(start, N);
	std::uint32_t last = std::max(first, std::min<std::uint32_t>(end, N));
	return Codes(all.begin() + first, all.begin() + last);
}

struct LoopCase {
	const char *what;
	bool raw;
	int mode, key;
	std::uint32_t start, end, loop;
	int note, loop_type;
	std::uint32_t loop_start = 0, loop_end = 0;
};

const LoopCase LOOP_CASES[] = {
	{"forward", false, LOOP_FORWARD, 69, 100, 200, 150, 69, 0, 50, 99},
	{"alternate", false, LOOP_ALTERNATE, 0, 100, 200, 150, 0, 1, 50, 99},
	{"one-shot", false, LOOP_ONE_SHOT, 127, 100, 200, 150, 127, SMPL_NO_LOOP},
	{"reverse", false, LOOP_REVERSE, 128, 100, 200, 150, 60, SMPL_NO_LOOP},
	{"mode 4", false, 4, 255, 100, 200, 150, 60, SMPL_NO_LOOP},
	{"mode 255", false, 255, 60, 100, 200, 150, 60, SMPL_NO_LOOP},
	{"loop point before the start", false, LOOP_FORWARD, 60, 100, 200, 99, 60, SMPL_NO_LOOP},
	{"loop point at the start", false, LOOP_FORWARD, 60, 100, 200, 100, 60, 0, 0, 99},
	{"loop point at the last written sample", false, LOOP_ALTERNATE, 60, 100, 200, 199, 60, 1, 99, 99},
	{"loop point at the end point", false, LOOP_FORWARD, 60, 100, 200, 200, 60, SMPL_NO_LOOP},
	{"loop point past the end point", false, LOOP_FORWARD, 60, 100, 200, 250, 60, SMPL_NO_LOOP},
	{"end point at the end of the segments", false, LOOP_FORWARD, 60, 100, N, 12000, 60, 0, 11900,
	 N - 101},
	{"end point past the segments", false, LOOP_FORWARD, 60, 100, N + 1, 150, 60, SMPL_NO_LOOP},
	{"end point before the start", false, LOOP_FORWARD, 60, 200, 100, 150, 60, SMPL_NO_LOOP},
	{"start past the segments", false, LOOP_FORWARD, 60, 20000, 30000, 25000, 60, SMPL_NO_LOOP},
	{"-r: loop point before the start point", true, LOOP_FORWARD, 69, 100, 200, 50, 69, 0, 50, 199},
	{"-r: alternate", true, LOOP_ALTERNATE, 127, 100, 200, 150, 127, 1, 150, 199},
	{"-r: loop point on the last sample", true, LOOP_FORWARD, 0, 0, N, N - 1, 0, 0, N - 1, N - 1},
	{"-r: end point past the segments", true, LOOP_FORWARD, 60, 0, N + 1, 100, 60, SMPL_NO_LOOP},
	{"-r: loop point at the end point", true, LOOP_ALTERNATE, 60, 0, 300, 300, 60, SMPL_NO_LOOP},
	{"-r: one-shot", true, LOOP_ONE_SHOT, 255, 0, 200, 100, 60, SMPL_NO_LOOP},
};

// Every case of a mode in a slot of its own, exported in one run.  Odd
// slots are 15 kHz tones, so that both sample periods are seen.
void run_loop_cases(bool raw)
{
	ScratchDir dir;
	DiskImageBytes img = blank_image("S550", "SMPL TEST");
	std::vector<const LoopCase *> cases;
	for (const LoopCase &c : LOOP_CASES)
		if (c.raw == raw)
			cases.push_back(&c);
	ASSERT_LE(cases.size(), static_cast<std::size_t>(TONE_SLOTS));
	std::string want_out;
	for (int s = 0; s < static_cast<int>(cases.size()); s++) {
		const LoopCase &c = *cases[s];
		std::string number = tone_number_text(s);
		ToneFields t{.name = "T" + number,
			     .rate_flag = s % 2,
			     .original_key = c.key,
			     .segment_top = s,
			     .start_point = c.start,
			     .end_point = c.end,
			     .loop_point = c.loop,
			     .loop_mode = c.mode};
		set_tone(img, s, t);
		put_tone_samples(img, t, segment_codes(s));
		want_out += number + " -> T" + number + ".wav\n";
	}
	write_file(dir.file("disk.img"), img);

	std::vector<std::string> args{"-s", "-x", "disk.img", "11-48"};
	if (raw)
		args.insert(args.begin(), "-r");
	RunResult r = run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out, want_out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	for (int s = 0; s < static_cast<int>(cases.size()); s++) {
		const LoopCase &c = *cases[s];
		SCOPED_TRACE(c.what);
		SmplFields e{s % 2 != 0 ? 15000u : 30000u, c.note, c.loop_type, c.loop_start, c.loop_end};
		std::string number = tone_number_text(s);
		expect_smpl_wav(dir.file("T" + number + ".wav"), e,
				written(segment_codes(s), raw, c.start, c.end));
	}
}

TEST(SmplChunk, KeyAndLoopOfEachCase)
{
	run_loop_cases(false);
}

TEST(SmplChunk, KeyAndLoopOfEachCaseInRawMode)
{
	run_loop_cases(true);
}

// Without -s a file is the two chunks alone, as it always was; with it,
// wherever -s stands, the same bytes with the chunk behind them.
TEST(SmplChunk, OnlyWithTheOption)
{
	ScratchDir dir;
	DiskImageBytes img = blank_image("S550", "SMPL TEST");
	ToneFields t{.name = "LOOP",
		     .original_key = 72,
		     .start_point = 10,
		     .end_point = 40,
		     .loop_point = 20,
		     .loop_mode = LOOP_ALTERNATE};
	set_tone(img, 0, t);
	put_tone_samples(img, t, segment_codes(0));
	write_file(dir.file("disk.img"), img);

	struct Case {
		std::vector<std::string> args;
		bool smpl, raw;
	} cases[] = {
		{{"-x", "disk.img", "11"}, false, false},
		{{"-r", "-X", "disk.img", "11"}, false, true},
		{{"-s", "-X", "disk.img", "11"}, true, false},
		{{"-sXdisk.img", "11"}, true, false},
		{{"-rs", "-X", "disk.img", "11"}, true, true},
		{{"-X", "disk.img", "11", "-s"}, false, false}, // an operand, not an option
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.args[0] + " " + c.args[1]);
		RunResult r = run_program(TONERIP_BINARY, c.args, RunOptions{.cwd = dir.path});
		EXPECT_EQ(r.out, "11 -> LOOP.wav\n");
		EXPECT_EQ(r.status, 0);
		Codes codes = written(segment_codes(0), c.raw, 10, 40);
		std::string path = dir.file("LOOP.wav");
		if (!c.smpl) {
			EXPECT_EQ(read_file(path), expected_wav(30000, codes));
			continue;
		}
		std::uint32_t first = c.raw ? 0 : 10;
		expect_smpl_wav(path, SmplFields{30000, 72, 1, 20 - first, 39 - first}, codes);
	}
}

} // namespace
