// Extraction: walks the operands and writes each selected original tone as
// a 16-bit mono WAV file in the current directory.
#include "export/tone_export.hpp"

#include "export/little_endian.hpp"
#include "export/wav_writer.hpp"
#include "image/stdio_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LAST_SLOT = TONE_SLOTS - 1;
constexpr int SAMPLE_SHIFT = 4; // 12-bit code into the top of a 16-bit word
constexpr const char *SHORT_IMAGE = "image too short";
constexpr std::size_t PAIR_BYTES = 3; // two packed 12-bit samples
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
constexpr std::size_t ROUND_PACKED_BYTES = ROUND_PAIRS * PAIR_BYTES;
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
	PairLanes v = {load_le32(p), load_le32(p + PAIR_BYTES), load_le32(p + 2 * PAIR_BYTES),
		       load_le32(p + 3 * PAIR_BYTES)};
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

// Sample indices from start up to, not including, end.
struct SampleSpan {
	int start;
	int end;
};

// The span of samples to write, held to the tone's wave buffer: points
// may name any 24-bit index, the buffer holds only its segments, and an
// end before the start leaves nothing to write.
SampleSpan sample_span(const ToneRecord &t, int raw_mode)
{
	int n = t.segment_count * SEGMENT_SAMPLES;

	if (raw_mode != 0)
		return SampleSpan{0, n};
	int start = std::min(read_point24(t.start_point), n);
	int end = std::min(read_point24(t.end_point), n);
	return SampleSpan{start, std::max(start, end)};
}

// Anything of that name counts, a directory or a dangling link included.
bool name_taken(const std::string &name)
{
	struct stat st;
	return lstat(name.c_str(), &st) == 0;
}

// The first free one of "<base>.wav" and "<group><position><base>.wav",
// or the first whatever it is under overwrite; empty when both are taken.
std::string choose_file_name(const std::string &base, int slot, int overwrite)
{
	std::string first = base + ".wav";
	if (overwrite != 0 || !name_taken(first))
		return first;

	ToneNumber n = slot_to_tone_number(slot);
	std::string second = std::to_string(n.group) + std::to_string(n.position) + first;
	if (!name_taken(second))
		return second;
	return std::string();
}

// Exclusive creation never follows a link and never clobbers a file that
// appeared after the name was chosen.  Overwriting removes the entry
// itself first, so a link is replaced, not written through.
UniqueFile create_output(const std::string &name, int overwrite)
{
	if (overwrite != 0 && unlink(name.c_str()) != 0 && errno != ENOENT)
		return UniqueFile(); // a directory, say: errno tells
	return UniqueFile(std::fopen(name.c_str(), "wbx"));
}

// Output words per fwrite: 64 KiB on the stack, so that a stream call
// costs nothing per sample and no memory is taken beyond the tone's own
// buffer.  An even count keeps every block of a span on pair boundaries
// when the span starts on one.
constexpr int BLOCK_SAMPLES = 32768;

int write_samples(std::FILE *out, std::span<const std::uint8_t> run, SampleSpan span)
{
	std::uint8_t block[2 * BLOCK_SAMPLES];

	for (int i = span.start; i < span.end; i += BLOCK_SAMPLES) {
		int count = std::min(BLOCK_SAMPLES, span.end - i);
		std::size_t bytes = 2 * static_cast<std::size_t>(count);
		widen_samples12(run, i, count, block);
		if (std::fwrite(block, 1, bytes, out) != bytes)
			return 1;
	}
	return 0;
}

int report_failure(const ExtractionSettings &settings, const std::string &name, const char *reason)
{
	std::fflush(stdout); // keep the progress line ahead of its complaint
	std::fprintf(stderr, "%s: %s: %s\n", settings.progname, name.c_str(), reason);
	return 1;
}

// Creates the file, writes header and samples and closes it; a file that
// could not be finished is removed.  Returns 0, or an errno value.
int write_tone_file(const std::string &name, const ToneRecord &t, std::span<const std::uint8_t> run,
		    SampleSpan span, int overwrite)
{
	UniqueFile out = create_output(name, overwrite);
	if (!out)
		return errno;

	std::uint32_t rate = t.rate_flag != 0 ? RATE_15K : RATE_30K;
	std::uint32_t data_bytes = 2 * static_cast<std::uint32_t>(span.end - span.start);
	int err = 0;
	errno = 0;
	if (write_wav_header(out.get(), rate, data_bytes) != 0 || write_samples(out.get(), run, span) != 0)
		err = errno != 0 ? errno : EIO;
	if (std::fclose(out.release()) != 0 && err == 0)
		err = errno != 0 ? errno : EIO;
	if (err != 0)
		std::remove(name.c_str());
	return err;
}

int extract_operand(std::FILE *image, const DiskDirectory &dir, const char *operand,
		    const ExtractionSettings &settings)
{
	std::string_view text(operand);
	std::size_t hyphen = text.find('-');

	if (hyphen == std::string_view::npos)
		return extract_tone(image, dir, tone_number_to_slot(read_operand_number(text)), settings);
	// Reading stops at the first non-digit, so a further hyphen and all
	// behind it are ignored.
	int first = tone_number_to_slot(read_operand_number(text.substr(0, hyphen)));
	int last = tone_number_to_slot(read_operand_number(text.substr(hyphen + 1)));
	return extract_tone_range(image, dir, first, last, settings);
}

} // namespace

// Two samples share three bytes: the outer bytes hold their high eight
// bits, the middle byte both low nibbles, the even sample's on top.  Read
// as a little-endian number, a pair's bytes are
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
	const std::uint8_t *p = run.data() + static_cast<std::size_t>(i) / PAIR_SAMPLES * PAIR_BYTES;
	int rounds = std::max(end - i - PAIR_SAMPLES, 0) / ROUND_SAMPLES;
	for (int r = 0; r < rounds; r++, p += ROUND_PACKED_BYTES, out += ROUND_WORD_BYTES)
		store_words(out, widen_pairs(p));
	for (i += rounds * ROUND_SAMPLES; i < end; i++, out += 2)
		put_le16(out, sample_word(run, i));
}

std::string tone_file_base_name(const ToneRecord &t)
{
	auto nul = std::find(t.name.begin(), t.name.end(), 0);
	std::string base(t.name.begin(), nul);

	// Trailing blanks are fill, but only in a full-length name; the first
	// character always stays, so eight blanks leave one.
	if (nul == t.name.end())
		while (base.size() > 1 && base.back() == ' ')
			base.pop_back();
	// Blanks are awkward in file names, and a path separator would put the
	// file outside the current directory.
	for (char &c : base)
		if (c == ' ' || c == '/' || c == '\\')
			c = '_';
	return base;
}

int read_operand_number(std::string_view text)
{
	constexpr std::int64_t LIMIT = static_cast<std::int64_t>(INT_MAX) + 1;
	std::size_t i = 0;
	bool negative = false;
	std::int64_t value = 0;

	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
		i++;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = text[i++] == '-';
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
		value = std::min(value * 10 + (text[i] - '0'), LIMIT);
	if (negative)
		return static_cast<int>(-value);
	return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

int extract_tone(std::FILE *image, const DiskDirectory &dir, int slot, const ExtractionSettings &settings)
{
	if (slot < 0 || slot > LAST_SLOT)
		return 0;
	const ToneRecord &t = dir.tones[slot];
	if (t.segment_count == 0 || t.subtone != 0)
		return 0;

	std::string name = choose_file_name(tone_file_base_name(t), slot, settings.overwrite);
	if (name.empty())
		return 0;
	ToneNumber n = slot_to_tone_number(slot);
	std::printf("%d%d -> %s\n", n.group, n.position, name.c_str());

	std::size_t bytes = static_cast<std::size_t>(t.segment_count) * SEGMENT_BYTES;
	std::unique_ptr<std::uint8_t[]> wave(new (std::nothrow) std::uint8_t[bytes]);
	if (!wave)
		return report_failure(settings, name, std::strerror(ENOMEM));
	std::clearerr(image);
	if (std::fseek(image, wave_data_offset(t), SEEK_SET) != 0)
		return report_failure(settings, name, std::strerror(errno));
	if (std::fread(wave.get(), SEGMENT_BYTES, t.segment_count, image) != t.segment_count)
		return report_failure(settings, name,
				      std::ferror(image) ? std::strerror(errno) : SHORT_IMAGE);

	std::span<const std::uint8_t> run(wave.get(), bytes);
	int err = write_tone_file(name, t, run, sample_span(t, settings.raw_mode), settings.overwrite);
	if (err != 0)
		return report_failure(settings, name, std::strerror(err));
	return 0;
}

int extract_tone_range(std::FILE *image, const DiskDirectory &dir, int first, int last,
		       const ExtractionSettings &settings)
{
	int failed = 0;

	// Only slots inside the directory can export anything, so the walk
	// is clipped to them and a huge range ends at once.
	for (int s = std::max(first, 0); s <= std::min(last, LAST_SLOT); s++)
		failed += extract_tone(image, dir, s, settings);
	return failed;
}

int run_extraction(const ExtractionSettings &settings, int argc, char *const argv[], int first_operand)
{
	if (settings.image_path == nullptr)
		return 1;
	UniqueFile image(std::fopen(settings.image_path, "rb"));
	if (!image)
		return 1;
	if (detect_disk_type(image.get()) == DISK_UNKNOWN)
		return 1;
	DiskDirectory dir;
	if (load_directory(image.get(), dir) != 0)
		return 1;

	int failed = 0;
	for (int i = first_operand; i < argc; i++)
		failed += extract_operand(image.get(), dir, argv[i], settings);
	return failed != 0 ? 1 : 0;
}
