#include "wav_oracle.hpp"

void oracle_check_wav(const std::string &, std::uint32_t, std::span<const std::uint16_t>)
{
}
