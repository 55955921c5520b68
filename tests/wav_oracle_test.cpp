// The oracle is only worth its name if it passes our writer's files and
// fails files that are wrong in the ways a writer goes wrong.
#include "image_builder.hpp"
#include "run_binary.hpp"
#include "wav_oracle.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr std::uint32_t RATE_30K = 30000;
constexpr std::uint32_t RATE_15K = 15000;
constexpr std::size_t CHANNELS_AT = 22;     // header byte of the channel count
constexpr std::size_t FIRST_SAMPLE_AT = 44; // behind the header

const std::vector<std::uint16_t> CODES{0x000, 0x800, 0xABC, 0xFFF, 0x7FF, 0x001};

// The number of failed expectations oracle_check_wav reports for bytes.
int oracle_failures(const ScratchDir &dir, const std::vector<std::uint8_t> &bytes, std::uint32_t rate)
{
	std::string path = dir.file("t.wav");
	write_file(path, bytes);
	testing::TestPartResultArray results;
	{
		testing::ScopedFakeTestPartResultReporter reporter(
			testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
		oracle_check_wav(path, rate, CODES);
	}
	return results.size();
}

class WavOracle : public testing::Test {
protected:
	void SetUp() override
	{
		if (!oracle_available())
			GTEST_SKIP() << "libsndfile not found: independent WAV check skipped";
	}
	ScratchDir dir;
};

TEST_F(WavOracle, PassesWellFormedFilesAtBothRates)
{
	EXPECT_EQ(oracle_failures(dir, expected_wav(RATE_30K, CODES), RATE_30K), 0);
	EXPECT_EQ(oracle_failures(dir, expected_wav(RATE_15K, CODES), RATE_15K), 0);
}

TEST_F(WavOracle, FailsFilesThatAreWrong)
{
	struct Case {
		const char *what;
		std::function<void(std::vector<std::uint8_t> &)> spoil;
		std::uint32_t rate;
	};
	const Case cases[] = {
		{"the other rate", [](auto &) {}, RATE_15K},
		{"a sample off by one step", [](auto &b) { b[FIRST_SAMPLE_AT + 2] ^= 0x10; }, RATE_30K},
		{"low nibble set", [](auto &b) { b[FIRST_SAMPLE_AT] |= 0x01; }, RATE_30K},
		{"two channels", [](auto &b) { b[CHANNELS_AT] = 2; }, RATE_30K},
		{"one sample short", [](auto &b) { b.resize(b.size() - 2); }, RATE_30K},
		{"not a WAV file", [](auto &b) { b[0] = 'X'; }, RATE_30K},
	};
	for (const Case &c : cases) {
		std::vector<std::uint8_t> bytes = expected_wav(RATE_30K, CODES);
		c.spoil(bytes);
		EXPECT_GT(oracle_failures(dir, bytes, c.rate), 0) << c.what;
	}
}

// The instrument check reads the chunk's own fields: a file is wrong when
// any of them is, or when the chunk is missing.
TEST_F(WavOracle, FailsAWrongInstrument)
{
	const SmplFields right{RATE_30K, 69, 1, 2, 4};
	struct Case {
		const char *what;
		SmplFields file;
	};
	const Case cases[] = {
		{"another note", {RATE_30K, 70, 1, 2, 4}},
		{"a forward loop", {RATE_30K, 69, 0, 2, 4}},
		{"no loop", {RATE_30K, 69, SMPL_NO_LOOP, 0, 0}},
		{"the loop one later", {RATE_30K, 69, 1, 3, 4}},
		{"the end one later", {RATE_30K, 69, 1, 2, 5}},
	};
	auto failures = [this, &right](const std::vector<std::uint8_t> &bytes) {
		std::string path = dir.file("t.wav");
		write_file(path, bytes);
		testing::TestPartResultArray results;
		testing::ScopedFakeTestPartResultReporter reporter(
			testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
		oracle_check_instrument(path, right);
		return results.size();
	};
	EXPECT_EQ(failures(expected_smpl_wav(right, CODES)), 0);
	for (const Case &c : cases)
		EXPECT_GT(failures(expected_smpl_wav(c.file, CODES)), 0) << c.what;
	EXPECT_GT(failures(expected_wav(RATE_30K, CODES)), 0) << "no chunk";
}

} // namespace
