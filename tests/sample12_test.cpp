// Packed 12-bit samples: the one-sample reader case by case, the block
// conversion checked against it and against the test builder's packer, and
// the export's block writing end to end.
#include "export/tone_wav.hpp"
#include "image/disk_image.hpp"
#include "image/sample12.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint16_t>;

constexpr std::uint8_t UNTOUCHED = 0xEE;
constexpr std::size_t HEADER_BYTES = 44;

Codes random_codes(std::size_t n, std::uint32_t seed)
{
	Codes c(n);
	for (std::uint16_t &v : c) {
		seed = seed * 1103515245u + 12345u;
		v = static_cast<std::uint16_t>(seed >> 12 & 0xFFF);
	}
	return c;
}

// A packed run holding exactly the codes, nothing after it, so that a
// read past its end shows under the address sanitizer.
Bytes packed(const Codes &codes)
{
	Bytes run;
	put_samples(run, 0, codes);
	return run;
}

// What the file holds for samples first to first + count - 1 of a run,
// sample by sample from the reference reader.
Bytes reference_words(const Bytes &run, int first, int count)
{
	Bytes out;
	for (int i = first; i < first + count; i++) {
		unsigned word = static_cast<unsigned>(unpack_sample12(run, i)) << 4;
		out.push_back(static_cast<std::uint8_t>(word));
		out.push_back(static_cast<std::uint8_t>(word >> 8));
	}
	return out;
}

TEST(Sample12, TwoSamplesShareThreeBytes)
{
	Bytes run = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0x00, 0x9F, 0xF1};
	struct Case {
		int index;
		int want;
	} cases[] = {
		{0, 0x123}, {1, 0x564}, {2, 0xABC}, {3, 0xEFD}, {4, 0x009}, {5, 0xF1F},
	};
	for (const Case &c : cases)
		EXPECT_EQ(unpack_sample12(run, c.index), c.want) << c.index;
}

TEST(Sample12, IndicesRunAcrossSegments)
{
	Bytes run(2 * SEGMENT_BYTES, 0);
	run[18432] = 0xAB; // first sample of the second segment
	run[18433] = 0xC0;
	run[36862] = 0x0D; // last sample of the run
	run[36863] = 0xEF;
	EXPECT_EQ(unpack_sample12(run, 12288), 0xABC);
	EXPECT_EQ(unpack_sample12(run, 24575), 0xEFD);
}

// widen_samples12 into a buffer with room to spare; the spare bytes must
// come back untouched.
Bytes widened(const Bytes &run, int first, int count)
{
	const std::size_t spare = 16;
	Bytes out(2 * static_cast<std::size_t>(count) + spare, UNTOUCHED);
	widen_samples12(run, first, count, out.data());
	for (std::size_t k = out.size() - spare; k < out.size(); k++)
		EXPECT_EQ(out[k], UNTOUCHED) << "wrote past 2 * count at byte " << k;
	return Bytes(out.begin(), out.end() - spare);
}

TEST(SampleConvert, WholeSegmentAsTheBuilderPackedIt)
{
	Codes codes = random_codes(SEGMENT_SAMPLES, 1);
	codes[0] = 0x000;
	codes[1] = 0x800;
	codes[2] = 0xABC;
	codes[3] = 0xFFF;
	Bytes run = packed(codes);
	ASSERT_EQ(run.size(), static_cast<std::size_t>(SEGMENT_BYTES));

	Bytes want = expected_wav(30000, codes);
	want.erase(want.begin(), want.begin() + HEADER_BYTES);
	EXPECT_EQ(widened(run, 0, SEGMENT_SAMPLES), want);
}

// Every way a span can start and end against the pairs and against the
// rounds of the fast loop, at the start of a run and at its very end.
TEST(SampleConvert, SpansMatchTheOneSampleReader)
{
	const int n = 3 * SEGMENT_SAMPLES;
	Bytes run = packed(random_codes(n, 2));

	for (int first = 0; first < 4; first++)
		for (int count = 0; count <= 24; count++) {
			EXPECT_EQ(widened(run, first, count), reference_words(run, first, count))
				<< "first " << first << ", count " << count;
			EXPECT_EQ(widened(run, n - count, count), reference_words(run, n - count, count))
				<< "the last " << count;
		}
	struct Span {
		int first, count;
	} spans[] = {
		{0, SEGMENT_SAMPLES}, // one whole segment
		{SEGMENT_SAMPLES, SEGMENT_SAMPLES},
		{0, n},        // all three
		{1, n - 1},    // odd start, through the end
		{0, n - 1},    // ends before the last odd sample
		{1, n - 2},    // odd at both ends
		{4095, 32768}, // a long span from an odd start
		{n - 11, 11},  // one round and an odd tail, up to the end
	};
	for (const Span &s : spans)
		EXPECT_EQ(widened(run, s.first, s.count), reference_words(run, s.first, s.count))
			<< "first " << s.first << ", count " << s.count;
}

// The writer hands the samples over a block at a time: a tone longer than
// one block, with odd points, comes out whole, and a write that fails in a
// later block is reported and leaves no file.
class BlockWrites : public testing::Test {
protected:
	// Enough segments for two blocks and part of a third.
	static constexpr int SEGMENTS = 2 * EXPORT_BLOCK_SAMPLES / SEGMENT_SAMPLES + 1;

	void SetUp() override
	{
		tone = ToneFields{.name = "LONG",
				  .segment_count = SEGMENTS,
				  .start_point = 3,
				  .end_point = SEGMENTS * SEGMENT_SAMPLES - 1};
		codes = random_codes(SEGMENTS * SEGMENT_SAMPLES, 3);
		DiskImageBytes img = blank_image("S550", "BLOCKS");
		set_tone(img, 0, tone);
		put_tone_samples(img, tone, codes);
		write_file(dir.file("disk.img"), img);
	}

	RunResult tonerip(const std::vector<std::string> &args, long fsize_limit = -1)
	{
		return run_program(TONERIP_BINARY, args,
				   RunOptions{.cwd = dir.path, .file_size_limit = fsize_limit});
	}

	ScratchDir dir;
	ToneFields tone;
	Codes codes;
};

TEST_F(BlockWrites, ToneLongerThanABlock)
{
	RunResult r = tonerip({"-x", "disk.img", "11"});
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	Codes span(codes.begin() + tone.start_point, codes.begin() + tone.end_point);
	EXPECT_EQ(read_file(dir.file("LONG.wav")), expected_wav(30000, span));

	r = tonerip({"-r", "-X", "disk.img", "11"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(dir.file("LONG.wav")), expected_wav(30000, codes));
}

TEST_F(BlockWrites, FailureInALaterBlock)
{
	SKIP_WITHOUT(FILE_SIZE_LIMIT);
	RunResult r = tonerip({"-x", "disk.img", "11"}, HEADER_BYTES + 2 * EXPORT_BLOCK_SAMPLES + 100);
	EXPECT_EQ(r.out, "11 -> LONG.wav\n");
	EXPECT_EQ(r.err, "tonerip: LONG.wav: File too large\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.list(), std::vector<std::string>{"disk.img"});
}

} // namespace
