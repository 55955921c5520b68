// Fuzz target of the core: the input is a raw disk image.  In process,
// with no file and no child, it is listed and every original tone's WAV
// file is rendered in each mode (normal, -r, -s) through the core, and
// every byte is held to the plain reference: the listing's text, the two
// names each file may take, the reason a tone's samples are missing, and
// the file itself.  The file system's part (names taken, -X, size limits)
// is the files target's.
#include "fuzz_support.hpp"
#include "reference.hpp"

#include "export/export_names.hpp"
#include "export/tone_wav.hpp"
#include "image/disk_image.hpp"
#include "image/listing_text.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// A whole disk renders some 14 MB in the three modes; an input that would
// render more than this is left out of the corpus, so that each run stays
// short.  Long tones are the tests' business.
constexpr std::size_t RENDER_BUDGET = std::size_t{1} << 20;

struct Mode {
	const char *what;
	ToneWavOptions options;
};

constexpr Mode MODES[] = {{"normal", {}}, {"-r", {.raw_mode = true}}, {"-s", {.loop_and_key = true}}};

std::string listing_of(std::span<const std::uint8_t> image, DiskDirectory &dir, bool &has_directory)
{
	DiskType type = detect_disk_type(image);
	has_directory = type != DISK_UNKNOWN && load_directory(image, dir);
	return listing_text(type, has_directory ? &dir : nullptr, false);
}

void expect_equal(const std::string &what, const std::string &got, const std::string &want)
{
	if (got != want)
		fail(what + ": got " + printable(got.substr(0, 200)) + " (" + std::to_string(got.size()) +
		     " bytes), want " + printable(want.substr(0, 200)) + " (" + std::to_string(want.size()) +
		     " bytes)");
}

// The first byte at which two files differ, for the message.
std::string first_difference(const std::string &got, const std::string &want)
{
	std::size_t i = 0;
	while (i < got.size() && i < want.size() && got[i] == want[i])
		i++;
	return "byte " + std::to_string(i) + " of " + std::to_string(got.size()) + " (want " +
	       std::to_string(want.size()) + ")";
}

void check_tone(std::span<const std::uint8_t> image, const DiskDirectory &dir, const Mode &mode,
		const ExpectedTone &want)
{
	const ToneRecord &tone = dir.tones[static_cast<std::size_t>(want.slot)];
	std::string what = std::string(mode.what) + " tone slot " + std::to_string(want.slot);
	ToneFileNames names = tone_file_names(tone, want.slot, false);
	expect_equal(what + " first name", names.first, want.first_name);
	expect_equal(what + " second name", names.second, want.second_name);
	std::span<const std::uint8_t> run = tone_wave_run(image, tone);
	if (run.empty()) {
		expect_equal(what + " missing", missing_segments_reason(image), want.missing);
		return;
	}
	expect_equal(what + " missing", "", want.missing);
	std::string got;
	got.reserve(want.wav.size());
	int status = render_tone_wav(tone, run, mode.options, [&](std::span<const std::uint8_t> bytes) {
		got.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
		return 0;
	});
	if (status != 0)
		fail(what + ": render_tone_wav returned " + std::to_string(status));
	if (got != want.wav)
		fail(what + ": the WAV differs at " + first_difference(got, want.wav));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::span<const std::uint8_t> image(data, size);
	if (expected_render_bytes(image) > RENDER_BUDGET)
		return -1;
	DiskDirectory dir;
	bool has_directory = false;
	expect_equal("-l", listing_of(image, dir, has_directory), expected_listing(image).out);
	for (const Mode &mode : MODES) {
		std::vector<ExpectedTone> tones =
			expected_tones(image, mode.options.raw_mode, mode.options.loop_and_key);
		if (!tones.empty() && !has_directory)
			fail("the reference finds tones where the core reads no directory");
		for (const ExpectedTone &want : tones)
			check_tone(image, dir, mode, want);
	}
	return 0;
}
