#include "fuzz_support.hpp"

#include "cli/command_line.hpp"
#include "export/wav_writer.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_DATA_BYTES = 255 * SEGMENT_SAMPLES * WAV_BYTES_PER_SAMPLE;

[[noreturn]] void fail(const std::string &what)
{
	std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
	std::fflush(stderr);
	std::abort();
}

bool ends_with_wav(const std::string &name)
{
	return name.size() >= 4 && name.compare(name.size() - 4, 4, ".wav") == 0;
}

// A file the export left: its header must be the one for its own length.
void check_wav(const fs::directory_entry &e)
{
	std::string name = e.path().filename().string();
	std::error_code ec;
	if (!ends_with_wav(name) || !e.is_regular_file(ec) || e.is_symlink(ec))
		fail("stray entry " + name);

	std::vector<std::uint8_t> bytes = read_file(e.path().string());
	if (bytes.size() < WAV_HEADER_BYTES)
		fail("partial header in " + name);
	std::uint32_t data_bytes = read_le32(bytes, WAV_DATA_SIZE_AT);
	WavHeader want_rate30 = make_wav_header(30000, data_bytes);
	WavHeader want_rate15 = make_wav_header(15000, data_bytes);
	if (!std::equal(want_rate30.begin(), want_rate30.end(), bytes.begin()) &&
	    !std::equal(want_rate15.begin(), want_rate15.end(), bytes.begin()))
		fail("malformed header in " + name);
	if (bytes.size() != WAV_HEADER_BYTES + data_bytes || data_bytes > MAX_DATA_BYTES ||
	    read_le32(bytes, WAV_RIFF_SIZE_AT) != bytes.size() - WAV_RIFF_PREAMBLE_BYTES)
		fail("length does not match header in " + name);
}

} // namespace

void enter_scratch_dir()
{
	static std::string scratch = (fs::temp_directory_path() / "tonerip-fuzz-XXXXXX").string();
	if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0)
		fail("no scratch directory");
	// Gone at a normal end; after a crash it stays for a look.
	std::atexit([] {
		std::error_code ec;
		fs::remove_all(scratch, ec);
	});
}

int run_words(const std::vector<std::string> &words)
{
	std::vector<std::string> copy(words);
	std::vector<char *> argv;
	for (std::string &w : copy)
		argv.push_back(w.data());
	argv.push_back(nullptr);

	int status = run_command_line(static_cast<int>(copy.size()), argv.data());
	std::fflush(stdout);
	if (status < 0 || status > 2)
		fail("exit status " + std::to_string(status));
	return status;
}

void check_and_clear_outputs(const std::set<std::string> &keep)
{
	std::vector<fs::path> made;
	std::error_code ec;
	std::size_t kept = 0;
	for (const fs::directory_entry &e : fs::directory_iterator(".", ec)) {
		if (keep.count(e.path().filename().string()) != 0) {
			kept++;
			continue;
		}
		check_wav(e);
		made.push_back(e.path());
	}
	if (ec)
		fail("cannot list the scratch directory");
	if (kept != keep.size())
		fail("a file the run must not touch is gone");
	for (const fs::path &p : made)
		fs::remove(p, ec);
}
