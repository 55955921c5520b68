// Packed 12-bit samples: the one-sample reader, which is the reference, and
// the block conversion that the export runs, side by side.
#include "image/sample12.hpp"

#include "image/little_endian.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int SAMPLE_SHIFT = 4; // 12-bit code into the top of a 16-bit word

constexpr int BYTE_BITS = 8;

// One sample's output word, the 12-bit code in its top bits.
std::uint16_t sample_word(std::span<const std::uint8_t> run, int i)
{
	return static_cast<std::uint16_t>(unpack_sample12(run, i) << SAMPLE_SHIFT);
}

// Four bytes as a little-endian number; on a little-endian host a plain
// copy, which the compiler makes a single load.
std::uint32_t load_le32(const std::uint8_t *p)
{
	std::uint32_t v = 0;
	if constexpr (std::endian::native == std::endian::little) {
		std::memcpy(&v, p, sizeof v);
		return v;
	}
	for (std::size_t b = sizeof v; b-- > 0;)
		v = v << BYTE_BITS | p[b];
	return v;
}

// Four pairs at a time, each in a 32-bit lane of one vector.  GCC and
// Clang turn the shifts and masks on it into SSE2 on x86-64 and NEON on
// ARM, and into plain integer code where there is no vector unit; either
// way this one loop is what runs and what the tests check.
using PairLanes = std::uint32_t __attribute__((vector_size(16)));

constexpr int PAIR_SAMPLES = 2;
constexpr int ROUND_PAIRS = 4;
constexpr int ROUND_SAMPLES = ROUND_PAIRS * PAIR_SAMPLES;
constexpr std::size_t ROUND_PACKED_BYTES = ROUND_PAIRS * SAMPLE_PAIR_BYTES;
constexpr std::size_t ROUND_WORD_BYTES = sizeof(PairLanes);
constexpr std::uint32_t EVEN_NIBBLE = 0x000000F0;
constexpr std::uint32_t HIGH_BYTES = 0xFF00FF00;
constexpr std::uint32_t ODD_NIBBLE = 0x00F00000;

// The words of four pairs.  Each pair is loaded as four bytes into its
// own lane, so its fourth byte, the next pair's first, lies in the top
// byte of the lane, where none of the masks below reaches.  Then the even
// nibble moves down into place, both high bytes move up by one byte and
// the odd nibble by one and a half.
PairLanes widen_pairs(const std::uint8_t *p)
{
	PairLanes v = {load_le32(p), load_le32(p + SAMPLE_PAIR_BYTES), load_le32(p + 2 * SAMPLE_PAIR_BYTES),
		       load_le32(p + 3 * SAMPLE_PAIR_BYTES)};
	return (v >> BYTE_BITS & EVEN_NIBBLE) | (v << BYTE_BITS & HIGH_BYTES) |
	       (v << (BYTE_BITS + SAMPLE_SHIFT) & ODD_NIBBLE);
}

void store_words(std::uint8_t *out, PairLanes w)
{
	if constexpr (std::endian::native == std::endian::little) {
		std::memcpy(out, &w, sizeof w);
		return;
	}
	for (int k = 0; k < ROUND_PAIRS; k++)
		put_le32(out + k * sizeof(std::uint32_t), w[k]);
}

} // namespace

// Two samples share three bytes: the outer bytes hold their high eight
// bits and the middle byte the low nibbles of both, the even sample's on top.
int unpack_sample12(std::span<const std::uint8_t> run, int i)
{
	std::size_t off = static_cast<std::size_t>(i) + static_cast<std::size_t>(i) / 2;

	if (i % 2 != 0)
		return run[off + 1] << 4 | (run[off] & 0x0F);
	return run[off] << 4 | run[off + 1] >> 4;
}

// The fast path.  Read as a little-endian number, a pair's bytes are
//     even high | nibbles << 8 | odd high << 16
// and its two output words, read the same way, are
//     even nibble << 4 | even high << 8 | odd nibble << 20 | odd high << 24,
// so the words come from the bytes by shifts and masks, no code being
// assembled, four pairs a round.  A round's last pair is loaded as four
// bytes, one past the round, so a round runs only where another pair
// follows; the samples left over, and an odd first one, go one by one.
void widen_samples12(std::span<const std::uint8_t> run, int first, int count, std::uint8_t *out)
{
	int i = first;
	int end = first + count;

	if (i < end && i % PAIR_SAMPLES != 0) {
		put_le16(out, sample_word(run, i++));
		out += 2;
	}
	const std::uint8_t *p = run.data() + static_cast<std::size_t>(i) / PAIR_SAMPLES * SAMPLE_PAIR_BYTES;
	int rounds = std::max(end - i - PAIR_SAMPLES, 0) / ROUND_SAMPLES;
	for (int r = 0; r < rounds; r++, p += ROUND_PACKED_BYTES, out += ROUND_WORD_BYTES)
		store_words(out, widen_pairs(p));
	for (i += rounds * ROUND_SAMPLES; i < end; i++, out += 2)
		put_le16(out, sample_word(run, i));
}
