// One tone's WAV bytes in memory: the span rule, the blocks handed to the
// sink and their sum, and the segments looked up in the image.
#include "export/tone_wav.hpp"
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint16_t>;

Codes ramp(std::size_t n)
{
	Codes c(n);
	for (std::size_t i = 0; i < n; i++)
		c[i] = static_cast<std::uint16_t>(i * 7 & 0xFFF);
	return c;
}

ToneRecord record_of(const ToneFields &fields)
{
	DiskImageBytes img = blank_image();
	set_tone(img, 0, fields);
	DiskDirectory dir;
	EXPECT_TRUE(load_directory(img, dir));
	return dir.tones[0];
}

// The blocks a render hands over, each kept apart.
struct Collected {
	std::vector<Bytes> blocks;
	int status;

	Bytes joined() const
	{
		Bytes all;
		for (const Bytes &b : blocks)
			all.insert(all.end(), b.begin(), b.end());
		return all;
	}
};

Collected render(const DiskImageBytes &img, const ToneRecord &t, bool raw_mode)
{
	Collected c;
	c.status = render_tone_wav(t, tone_wave_run(img, t), ToneWavOptions{.raw_mode = raw_mode},
				   [&c](std::span<const std::uint8_t> b) {
					   c.blocks.emplace_back(b.begin(), b.end());
					   return 0;
				   });
	return c;
}

TEST(ToneWav, SpanHeldToTheSegments)
{
	struct Case {
		std::uint32_t start, end;
		int segments, raw;
		SampleSpan want;
	} cases[] = {
		{100, 200, 1, 0, {100, 200}},
		{0, 16777215, 1, 0, {0, 12288}},      // end past the segments
		{20000, 30000, 1, 0, {12288, 12288}}, // both past
		{500, 400, 1, 0, {500, 500}},         // end before start
		{500, 400, 2, 1, {0, 24576}},         // raw: the whole segments
		{12288, 12288, 3, 0, {12288, 12288}}, // equal points
		{0, 36864, 3, 0, {0, 36864}},         // exactly the segments
	};
	for (const Case &c : cases) {
		ToneFields fields{.segment_count = c.segments, .start_point = c.start, .end_point = c.end};
		SampleSpan got = sample_span(record_of(fields), c.raw);
		EXPECT_EQ(got.start, c.want.start) << c.start << "-" << c.end << " raw " << c.raw;
		EXPECT_EQ(got.end, c.want.end) << c.start << "-" << c.end << " raw " << c.raw;
	}
}

// Eleven segments are more samples than a block: the header, one full
// block and the rest, which together are the file tonerip writes.
TEST(ToneWav, HeaderThenBlocks)
{
	constexpr int SEGMENTS = 11;
	ToneFields fields{.rate_flag = 1,
			  .segment_top = 1,
			  .segment_count = SEGMENTS,
			  .start_point = 3,
			  .end_point = 134001};
	DiskImageBytes img = blank_image("S550", "", FULL_DISK_BYTES);
	Codes codes = ramp(SEGMENTS * SEGMENT_SAMPLES);
	put_tone_samples(img, fields, codes);
	ToneRecord t = record_of(fields);

	Collected whole = render(img, t, true);
	ASSERT_EQ(whole.status, 0);
	ASSERT_EQ(whole.blocks.size(), 3u);
	EXPECT_EQ(whole.blocks[0].size(), EXPECTED_WAV_HEADER_BYTES);
	EXPECT_EQ(whole.blocks[1].size(), 2u * EXPORT_BLOCK_SAMPLES);
	EXPECT_EQ(whole.joined(), expected_wav(RATE_15K, codes));

	// An odd start: the block ends are no longer on pair boundaries.
	Collected span = render(img, t, false);
	Codes inside(codes.begin() + 3, codes.begin() + 134001);
	EXPECT_EQ(span.joined(), expected_wav(RATE_15K, inside));
}

TEST(ToneWav, EmptySpanIsTheHeaderAlone)
{
	ToneFields fields{.segment_count = 1, .start_point = 9, .end_point = 2};
	DiskImageBytes img = blank_image("S550", "", FULL_DISK_BYTES);
	Collected c = render(img, record_of(fields), false);
	ASSERT_EQ(c.blocks.size(), 1u);
	EXPECT_EQ(c.joined(), expected_wav(RATE_30K, Codes{}));
}

TEST(ToneWav, SinkStopsTheRender)
{
	ToneFields fields{.segment_count = 1, .end_point = 100};
	DiskImageBytes img = blank_image("S550", "", FULL_DISK_BYTES);
	ToneRecord t = record_of(fields);
	for (int stop_at : {1, 2}) {
		int calls = 0;
		int status = render_tone_wav(
			t, tone_wave_run(img, t), ToneWavOptions{},
			[&](std::span<const std::uint8_t>) { return ++calls == stop_at ? 7 : 0; });
		EXPECT_EQ(status, 7);
		EXPECT_EQ(calls, stop_at);
	}
}

TEST(ToneWav, SegmentsInTheImage)
{
	// Bank B, segments 2 and 3: they end 4 segments past bank B's base.
	ToneFields fields{.wave_bank = 1, .segment_top = 2, .segment_count = 2};
	ToneRecord t = record_of(fields);
	std::size_t end = BANK_B_OFFSET + 4 * SEGMENT_BYTES;

	DiskImageBytes img = blank_image("S550", "", end);
	std::span<const std::uint8_t> run = tone_wave_run(img, t);
	EXPECT_EQ(run.data(), img.data() + BANK_B_OFFSET + 2 * SEGMENT_BYTES);
	EXPECT_EQ(run.size(), 2 * SEGMENT_BYTES);

	img.pop_back();
	EXPECT_TRUE(tone_wave_run(img, t).empty());
	EXPECT_STREQ(missing_segments_reason(img), "image too short");

	// A whole disk that cannot hold the record's segments: the record is
	// what is wrong.
	ToneRecord far = record_of(ToneFields{.wave_bank = 1, .segment_top = 200, .segment_count = 1});
	DiskImageBytes disk = blank_image("S550", "", FULL_DISK_BYTES);
	EXPECT_TRUE(tone_wave_run(disk, far).empty());
	EXPECT_STREQ(missing_segments_reason(disk), "wave data past the end of the image");
}

} // namespace

namespace {

// A tone's damage is that of the sectors its written samples come from,
// to the last: samples 0 to 1,024 end with the first sample of pair 512,
// the first three bytes of the tone's fourth sector; pair 341 (samples 682
// and 683) lies across its second and third.
TEST(ToneDamage, CoversThePairsOfTheFirstAndLastSample)
{
	DiskImageBytes img = blank_image("S550", "", FULL_DISK_BYTES);
	ToneFields fields{.name = "EDGE", .segment_count = 1, .end_point = 1025};
	set_tone(img, 0, fields);
	DiskDirectory dir;
	ASSERT_TRUE(load_directory(img, dir));
	const ToneRecord &t = dir.tones[0];
	// Bank A begins at cylinder 8 head 0 sector 1.
	auto sector = [](int s) { return DamagedSector{8, 0, s, DAMAGE_CRC_ERROR, false, "data CRC error"}; };
	struct Case {
		int start;
		int end;
		int damaged;
		bool seen;
	} cases[] = {
		{0, 1025, 4, true},     {0, 1024, 4, false},   {0, 1025, 5, false},  {1023, 1024, 3, true},
		{682, 683, 2, true},    {682, 683, 3, true},   {682, 683, 1, false}, {683, 684, 2, true},
		{1024, 1025, 3, false}, {1024, 1025, 4, true},
	};
	for (const Case &c : cases) {
		ToneRecord r = t;
		r.start_point = {0, static_cast<std::uint8_t>(c.start >> 8),
				 static_cast<std::uint8_t>(c.start)};
		r.end_point = {0, static_cast<std::uint8_t>(c.end >> 8), static_cast<std::uint8_t>(c.end)};
		DiskDamage damage{sector(c.damaged)};
		EXPECT_EQ(tone_damage(damage, r, 0).first != nullptr, c.seen)
			<< c.start << " to " << c.end << ", sector " << c.damaged;
	}
}

} // namespace
