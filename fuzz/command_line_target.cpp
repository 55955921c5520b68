// Fuzz target: the input is an argument vector, its words separated by
// zero bytes, the first being the invocation name.  It goes through the
// option scanner and the dispatch in a scratch directory that holds a few
// small images, so every way of leaving a run is reachable.
#include "fuzz_support.hpp"

#include "image_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>

namespace {

constexpr std::size_t MAX_WORDS = 32;
constexpr std::size_t HEAD_ONLY_BYTES = 8;

// What the scratch directory holds before every input.
const std::set<std::string> FIXTURES{"disk.img", "short.img", "head.img", "junk.img", "PIANO.wav"};

void make_fixtures()
{
	DiskImageBytes disk = blank_image("S550", "FUZZ DISK");
	ToneSpec piano{.name = "PIANO", .segment_count = 1, .end_point = 16};
	ToneSpec slash{.name = "A/B\\C  ",
		       .rate_flag = 1,
		       .segment_top = 1,
		       .segment_count = 1,
		       .start_point = 4,
		       .end_point = 0xFFFFFF};
	ToneSpec sub{.name = "SUB", .subtone = 1, .segment_count = 1};
	set_tone(disk, 0, piano);
	set_tone(disk, 1, slash);
	set_tone(disk, 2, sub);
	cover_tone(disk, slash);
	write_file("disk.img", disk);

	// The directory is there, the wave data is not.
	DiskImageBytes shortened = disk;
	shortened.resize(DIRECTORY_END);
	write_file("short.img", shortened);

	shortened.resize(HEAD_ONLY_BYTES);
	write_file("head.img", shortened);

	write_file("junk.img", std::vector<std::uint8_t>{'j', 'u', 'n', 'k'});

	// A name that is taken by something other than a file.
	std::filesystem::create_directory("PIANO.wav");
}

// Splits at zero bytes; false for inputs the target does not run.
bool split_words(const std::uint8_t *data, std::size_t size, std::vector<std::string> &words)
{
	std::string word;
	for (std::size_t i = 0; i < size; i++) {
		if (data[i] != 0) {
			word.push_back(static_cast<char>(data[i]));
			continue;
		}
		words.push_back(word);
		word.clear();
	}
	words.push_back(word);
	if (words.size() > MAX_WORDS)
		return false;
	// Paths stay inside the scratch directory: a word after the
	// invocation name could otherwise open a device or a pipe and block.
	for (std::size_t i = 1; i < words.size(); i++)
		if (words[i].find('/') != std::string::npos)
			return false;
	return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	enter_scratch_dir();
	make_fixtures();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::vector<std::string> words;
	if (!split_words(data, size, words))
		return -1; // not added to the corpus
	run_words(words);
	check_and_clear_outputs(FIXTURES);
	return 0;
}
