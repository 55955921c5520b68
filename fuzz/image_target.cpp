// Fuzz target: the input is a disk image.  Every run lists it and exports
// every slot, normal and raw, with and without overwrite, through the
// program's own dispatch, in a scratch directory; after each input all
// files it left must be whole WAV files, and they are cleared away.
#include "fuzz_support.hpp"

#include "image_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr const char *IMAGE = "disk.img";
constexpr const char *EVERY_SLOT = "11-48";

// Three exports in a row without overwrite walk the whole naming rule:
// the first name, the second, then both taken.  The overwrite runs then
// replace what is there, and the raw runs take whole segments.
const std::vector<std::vector<std::string>> RUNS{
	{"tonerip", "-l", IMAGE},
	{"tonerip", "-x", IMAGE, EVERY_SLOT},
	{"tonerip", "-x", IMAGE, EVERY_SLOT},
	{"tonerip", "-x", IMAGE, EVERY_SLOT},
	{"tonerip", "-X", IMAGE, EVERY_SLOT},
	{"tonerip", "-r", "-x", IMAGE, EVERY_SLOT},
	{"tonerip", "-r", "-x", IMAGE, EVERY_SLOT},
	{"tonerip", "-r", "-X", IMAGE, EVERY_SLOT},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	enter_scratch_dir();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	write_file(IMAGE, std::span<const std::uint8_t>(data, size));
	for (const std::vector<std::string> &words : RUNS)
		run_words(words);
	check_and_clear_outputs({IMAGE});
	return 0;
}
