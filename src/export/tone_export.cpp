// Extraction: walks the operands and writes each selected original tone as
// a 16-bit mono WAV file in the current directory.
#include "export/tone_export.hpp"

#include "export/wav_writer.hpp"
#include "export/windows_name.hpp"
#include "image/disk_damage.hpp"
#include "image/shown_name.hpp"
#include "image/stdio_file.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int LAST_SLOT = TONE_SLOTS - 1;
constexpr const char *SHORT_IMAGE = "image too short";
constexpr const char *PAST_THE_END = "wave data past the end of the image";

// Sample indices from start up to, not including, end.
struct SampleSpan {
	int start;
	int end;
};

// The span of samples to write, held to the tone's segments: points may
// name any 24-bit index, the segments hold only so many samples, and an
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

// The first free one of "<base>.wav" and "<group><position><base>.wav",
// or the first whatever it is under overwrite; empty when both are taken.
std::string choose_file_name(const std::string &base, int slot, int overwrite)
{
	std::string first = base + ".wav";
	if (overwrite != 0 || !path_taken(first.c_str()))
		return first;

	ToneNumber n = slot_to_tone_number(slot);
	std::string second = std::to_string(n.group) + std::to_string(n.position) + first;
	if (!path_taken(second.c_str()))
		return second;
	return std::string();
}

// Exclusive creation never follows a link and never clobbers a file that
// appeared after the name was chosen.  Overwriting removes the entry
// itself first, so a link is replaced, not written through.
UniqueFile create_output(const std::string &name, int overwrite)
{
	if (overwrite != 0) {
		int err = remove_entry(name.c_str());
		if (err != 0) { // a directory, say
			errno = err;
			return UniqueFile();
		}
	}
	return UniqueFile(create_new_file(name.c_str()));
}

int write_samples(std::FILE *out, std::span<const std::uint8_t> run, SampleSpan span)
{
	std::uint8_t block[2 * EXPORT_BLOCK_SAMPLES];

	for (int i = span.start; i < span.end; i += EXPORT_BLOCK_SAMPLES) {
		int count = std::min(EXPORT_BLOCK_SAMPLES, span.end - i);
		std::size_t bytes = 2 * static_cast<std::size_t>(count);
		widen_samples12(run, i, count, block);
		if (std::fwrite(block, 1, bytes, out) != bytes)
			return 1;
	}
	return 0;
}

int report_failure(const ExtractionSettings &settings, const std::string &name, const char *reason)
{
	print_diagnostic(settings.progname, name, reason);
	return 1;
}

// Why a tone's segments are not all in the image.  A whole disk holds
// every segment a tone record can name, so there the record itself points
// past the end; a shorter image was cut off.
const char *missing_segments_reason(std::span<const std::uint8_t> image)
{
	return image.size() >= FULL_DISK_BYTES ? PAST_THE_END : SHORT_IMAGE;
}

// Creates the file, writes header and samples and closes it; a file that
// could not be finished is removed.  Returns 0, or an errno value.
int write_tone_file(const std::string &name, const ToneRecord &t, std::span<const std::uint8_t> run,
		    SampleSpan span, int overwrite)
{
	UniqueFile out = create_output(name, overwrite);
	if (!out)
		return errno;
	// The blocks are large already: through the stream's own buffer each
	// would cost two writes and a copy.
	std::setvbuf(out.get(), nullptr, _IONBF, 0);

	std::uint32_t rate = t.rate_flag != 0 ? RATE_15K : RATE_30K;
	std::uint32_t data_bytes = 2 * static_cast<std::uint32_t>(span.end - span.start);
	int err = 0;
	errno = 0;
	if (write_wav_header(out.get(), rate, data_bytes) != 0 || write_samples(out.get(), run, span) != 0)
		err = errno != 0 ? errno : EIO;
	// Some C libraries report a failed final flush only here, not from
	// fclose, so the flush is checked on its own.
	if (err == 0 && std::fflush(out.get()) != 0)
		err = errno != 0 ? errno : EIO;
	if (std::fclose(out.release()) != 0 && err == 0)
		err = errno != 0 ? errno : EIO;
	if (err != 0)
		std::remove(name.c_str());
	return err;
}

// Warns of a written tone whose samples come from damaged sectors: those
// of the packed pairs that hold the samples of the span.  Returns 1 when
// it warned.
int warn_of_damage(std::span<const DamagedSector> damage, std::size_t offset, SampleSpan span, int slot,
		   const ExtractionSettings &settings)
{
	constexpr std::size_t PAIR_BYTES = 3; // two packed 12-bit samples
	std::size_t first = static_cast<std::size_t>(span.start / 2) * PAIR_BYTES;
	std::size_t end = static_cast<std::size_t>((span.end + 1) / 2) * PAIR_BYTES;
	DamageSeen seen = damage_within(damage, offset + first, span.end > span.start ? end - first : 0);
	if (seen.first == nullptr)
		return 0;
	print_diagnostic(settings.progname, settings.image_path, tone_damage_warning(slot, seen));
	return 1;
}

int extract_operand(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		    const DiskDirectory &dir, const char *operand, const ExtractionSettings &settings)
{
	std::string_view text(operand);
	std::size_t hyphen = text.find('-');

	if (hyphen == std::string_view::npos)
		return extract_tone(image, damage, dir, tone_number_to_slot(read_operand_number(text)),
				    settings);
	// Reading stops at the first non-digit, so a further hyphen and all
	// behind it are ignored.
	int first = tone_number_to_slot(read_operand_number(text.substr(0, hyphen)));
	int last = tone_number_to_slot(read_operand_number(text.substr(hyphen + 1)));
	return extract_tone_range(image, damage, dir, first, last, settings);
}

} // namespace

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
	if (windows_file_names())
		return windows_safe_base_name(base);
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

int extract_tone(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		 const DiskDirectory &dir, int slot, const ExtractionSettings &settings)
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
	std::printf("%d%d -> %s\n", n.group, n.position, shown_name(name, is_terminal(stdout)).c_str());

	std::size_t offset = wave_data_offset(t);
	std::size_t bytes = t.segment_count * SEGMENT_BYTES;
	if (offset > image.size() || image.size() - offset < bytes)
		return report_failure(settings, name, missing_segments_reason(image));

	std::span<const std::uint8_t> run = image.subspan(offset, bytes);
	SampleSpan span = sample_span(t, settings.raw_mode);
	int err = write_tone_file(name, t, run, span, settings.overwrite);
	if (err != 0)
		return report_failure(settings, name, std::strerror(err));
	return warn_of_damage(damage, offset, span, slot, settings);
}

int extract_tone_range(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		       const DiskDirectory &dir, int first, int last, const ExtractionSettings &settings)
{
	int failed = 0;

	// Only slots inside the directory can export anything, so the walk
	// is clipped to them and a huge range ends at once.
	for (int s = std::max(first, 0); s <= std::min(last, LAST_SLOT); s++)
		failed += extract_tone(image, damage, dir, s, settings);
	return failed;
}

int run_extraction(const ExtractionSettings &settings, int argc, char *const argv[], int first_operand)
{
	if (settings.image_path == nullptr)
		return 1;
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (load_image(settings.image_path, settings.progname, image, damage) != IMAGE_LOADED)
		return 1;
	if (detect_disk_type(image) == DISK_UNKNOWN)
		return 1;
	DiskDirectory dir;
	if (load_directory(image, dir) != 0)
		return 1;

	int failed = 0;
	for (int i = first_operand; i < argc; i++)
		failed += extract_operand(image, damage, dir, argv[i], settings);
	return failed != 0 ? 1 : 0;
}
