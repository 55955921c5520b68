// A W-30 disk is read as the S-550 disk of the same bytes: twin images
// that differ only in their kind signature, through the real binary.
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

const std::string S550_WORD = "S-550";
const std::string W30_WORD = "W-30";

// A first segment of bank B far past the end of the images here.
constexpr int PAST_THE_IMAGE = 200;

std::vector<std::uint16_t> ramp(std::size_t n, unsigned step)
{
	std::vector<std::uint16_t> codes(n);
	for (std::size_t i = 0; i < n; i++)
		codes[i] = static_cast<std::uint16_t>(i * step & 0xFFF);
	return codes;
}

// Tones of both rates and banks, a subtone, every loop mode, two tones
// of one name, and a last tone whose segments lie past the end of the
// image, so that the export also fails the same way.
DiskImageBytes twin(const char *signature)
{
	DiskImageBytes img = blank_image(signature, "TWIN DISK");
	const ToneFields tones[] = {
		{.name = "PIANO",
		 .original_key = 60,
		 .segment_count = 2,
		 .start_point = 7,
		 .end_point = 20000,
		 .loop_point = 9000,
		 .loop_mode = LOOP_FORWARD},
		{.name = "PIANO", .subtone = 1, .segment_count = 2, .end_point = 20000},
		{.name = "A/B",
		 .rate_flag = 1,
		 .original_key = 72,
		 .wave_bank = 1,
		 .segment_top = 3,
		 .end_point = 900,
		 .loop_point = 100,
		 .loop_mode = LOOP_ALTERNATE},
		{.name = "PIANO",
		 .wave_bank = 1,
		 .segment_top = 4,
		 .start_point = 50,
		 .end_point = 40,
		 .loop_mode = LOOP_ONE_SHOT},
		{.name = "REV",
		 .rate_flag = 1,
		 .segment_top = 2,
		 .end_point = 12288,
		 .loop_mode = LOOP_REVERSE},
		{.name = "GONE", .wave_bank = 1, .segment_top = PAST_THE_IMAGE},
	};
	const int slots[] = {0, 1, 9, 12, 30, 31};
	for (std::size_t i = 0; i < std::size(tones); i++) {
		set_tone(img, slots[i], tones[i]);
		if (tones[i].segment_top != PAST_THE_IMAGE)
			put_tone_samples(img, tones[i],
					 ramp(tones[i].segment_count * SEGMENT_SAMPLES, 37 + 2 * i));
	}
	return img;
}

struct TwinRun {
	RunResult result;
	Files files;
};

TwinRun run_on(const DiskImageBytes &img, const std::vector<std::string> &args)
{
	ScratchDir dir;
	write_file(dir.file("disk.img"), img);
	TwinRun run{run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path}), {}};
	for (const std::string &name : dir.list())
		if (name != "disk.img")
			run.files[name] = read_file(dir.file(name));
	return run;
}

TEST(W30Disk, ListedAndExportedAsItsS550Twin)
{
	DiskImageBytes s550 = twin("S550");
	DiskImageBytes w30 = twin("W-30");

	TwinRun want = run_on(s550, {"-l", "disk.img"});
	TwinRun got = run_on(w30, {"-l", "disk.img"});
	ASSERT_EQ(want.result.out.compare(0, S550_WORD.size(), S550_WORD), 0);
	EXPECT_EQ(got.result.out, W30_WORD + want.result.out.substr(S550_WORD.size()));
	EXPECT_EQ(got.result.err, want.result.err);
	EXPECT_EQ(got.result.status, want.result.status);

	for (const std::vector<std::string> &options :
	     {std::vector<std::string>{}, {"-r"}, {"-s"}, {"-r", "-s"}}) {
		std::vector<std::string> args = options;
		args.insert(args.end(), {"-x", "disk.img", "11-48"});
		SCOPED_TRACE(testing::PrintToString(args));
		want = run_on(s550, args);
		got = run_on(w30, args);
		// The S-550 twin writes the four original tones that have data
		// and fails on the last.
		EXPECT_EQ(want.files.size(), 4u);
		EXPECT_EQ(want.result.status, 1);
		EXPECT_EQ(got.result.out, want.result.out);
		EXPECT_EQ(got.result.err, want.result.err);
		EXPECT_EQ(got.result.status, want.result.status);
		for (const auto &[name, bytes] : want.files) {
			auto it = got.files.find(name);
			ASSERT_NE(it, got.files.end()) << name;
			EXPECT_TRUE(it->second == bytes) << name;
		}
		EXPECT_EQ(got.files.size(), want.files.size());
	}
}

} // namespace
