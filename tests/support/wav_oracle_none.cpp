// The independent reader where the tests were built without libsndfile.
#include "wav_oracle.hpp"

#include <gtest/gtest.h>

// The test goes on with its own checks and is then reported as skipped,
// not passed: the independent check it promises did not run.
void oracle_check_wav(const std::string &, std::uint32_t, std::span<const std::uint16_t>)
{
	GTEST_SKIP() << "libsndfile not found: independent WAV check skipped";
}

void oracle_check_instrument(const std::string &, const SmplFields &)
{
	GTEST_SKIP() << "libsndfile not found: independent WAV check skipped";
}

bool oracle_available()
{
	return false;
}
