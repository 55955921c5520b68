// The independent reader: libsndfile decodes the file on its own terms,
// so a fault shared by our writer and our tests' expected bytes still shows.
#include "wav_oracle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sndfile.h>

namespace {

constexpr int SAMPLE_SHIFT = 4; // the 12-bit code sits in the top of the word
constexpr int CODE_MASK = 0xFFF;

struct SndfileCloser {
	void operator()(SNDFILE *f) const { sf_close(f); }
};

} // namespace

void oracle_check_wav(const std::string &path, std::uint32_t rate, std::span<const std::uint16_t> codes)
{
	SF_INFO info{};
	std::unique_ptr<SNDFILE, SndfileCloser> f(sf_open(path.c_str(), SFM_READ, &info));
	ASSERT_TRUE(f) << path << ": libsndfile: " << sf_strerror(nullptr);

	EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16) << path;
	EXPECT_EQ(info.channels, 1) << path;
	EXPECT_EQ(info.samplerate, static_cast<int>(rate)) << path;
	ASSERT_EQ(info.frames, static_cast<sf_count_t>(codes.size())) << path;

	// One frame more than expected, so that trailing data would show.
	std::vector<short> got(codes.size() + 1);
	sf_count_t n = sf_read_short(f.get(), got.data(), static_cast<sf_count_t>(got.size()));
	ASSERT_EQ(n, static_cast<sf_count_t>(codes.size())) << path;
	for (std::size_t i = 0; i < codes.size(); i++) {
		// A reader of the format takes each word as signed 16-bit.
		auto want = static_cast<short>(
			static_cast<std::uint16_t>((codes[i] & CODE_MASK) << SAMPLE_SHIFT));
		ASSERT_EQ(got[i], want) << path << ": frame " << i;
	}
}

void oracle_check_instrument(const std::string &path, const SmplFields &want)
{
	SF_INFO info{};
	std::unique_ptr<SNDFILE, SndfileCloser> f(sf_open(path.c_str(), SFM_READ, &info));
	ASSERT_TRUE(f) << path << ": libsndfile: " << sf_strerror(nullptr);

	SF_INSTRUMENT inst{};
	ASSERT_EQ(sf_command(f.get(), SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE)
		<< path << ": no instrument";
	EXPECT_EQ(inst.basenote, want.note) << path;
	ASSERT_EQ(inst.loop_count, want.loop_type == SMPL_NO_LOOP ? 0 : 1) << path;
	if (want.loop_type == SMPL_NO_LOOP)
		return;
	EXPECT_EQ(inst.loops[0].mode, want.loop_type == 1 ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD) << path;
	EXPECT_EQ(inst.loops[0].start, want.loop_start) << path;
	// The chunk's end is the last sample of the loop; libsndfile gives
	// the one after it.
	EXPECT_EQ(inst.loops[0].end, want.loop_end + 1) << path;
	EXPECT_EQ(inst.loops[0].count, 0u) << path; // endless
}

bool oracle_available()
{
	return true;
}
