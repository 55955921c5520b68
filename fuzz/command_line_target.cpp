// Fuzz target: the input is an argument vector, its words separated by
// zero bytes, the first being the invocation name.  It goes through the
// program's dispatch in a folder that holds a few small images, and the
// run is held to a plain model of the command line: which mode it ends
// in, the usage text, the diagnostics, the exit status, and for a listing
// or an export the reference's output and files.  The images are written
// once; after each run they must be as they were (same size and time of
// change), and the files the run wrote are checked and removed.
#include "fuzz_support.hpp"
#include "reference.hpp"

#include "image_builder.hpp"
#include "usage_text.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace {

constexpr std::size_t MAX_WORDS = 32;
constexpr std::size_t HEAD_ONLY_BYTES = 8;
constexpr const char *TAKEN_BY_A_FOLDER = "PIANO.wav";

const std::string USAGE(USAGE_TEXT);

FileMap fixtures;
std::string fixture_folder;

struct Stamp {
	std::uintmax_t size;
	std::filesystem::file_time_type changed;
};
std::map<std::string, Stamp> stamps;

std::string bytes_of(const DiskImageBytes &img)
{
	return std::string(img.begin(), img.end());
}

void make_fixtures()
{
	DiskImageBytes disk = blank_image("S550", "FUZZ DISK");
	ToneFields piano{.name = "PIANO", .segment_count = 1, .end_point = 16};
	ToneFields slash{.name = "A/B\\C  ",
			 .rate_flag = 1,
			 .segment_top = 1,
			 .segment_count = 1,
			 .start_point = 4,
			 .end_point = 0xFFFFFF};
	ToneFields sub{.name = "SUB", .subtone = 1, .segment_count = 1};
	set_tone(disk, 0, piano);
	set_tone(disk, 1, slash);
	set_tone(disk, 2, sub);
	cover_tone(disk, slash);
	put_samples(disk, BANK_A_OFFSET, std::vector<std::uint16_t>{0x123, 0x456, 0x789, 0xABC, 0xDEF});
	fixtures["disk.img"] = bytes_of(disk);

	// The directory is there, the wave data is not.
	DiskImageBytes shortened = disk;
	shortened.resize(DIRECTORY_END);
	fixtures["short.img"] = bytes_of(shortened);
	shortened.resize(HEAD_ONLY_BYTES);
	fixtures["head.img"] = bytes_of(shortened);
	fixtures["junk.img"] = "junk";

	fixture_folder = make_folder("fixtures");
	std::filesystem::path folder(fixture_folder);
	for (const auto &[name, bytes] : fixtures) {
		spill(folder / name, bytes);
		stamps[name] = Stamp{std::filesystem::file_size(folder / name),
				     std::filesystem::last_write_time(folder / name)};
	}
	std::filesystem::create_directory(folder / TAKEN_BY_A_FOLDER);
}

// The files a run wrote beside the fixtures, which must be untouched;
// the written ones are removed.
FileMap files_written()
{
	namespace fs = std::filesystem;
	FileMap written;
	std::error_code ec;
	std::size_t seen = 0;
	std::vector<fs::path> made;
	for (const fs::directory_entry &e : fs::directory_iterator(fixture_folder, ec)) {
		std::string name = e.path().filename().string();
		if (name == TAKEN_BY_A_FOLDER) {
			if (!e.is_directory(ec) || e.is_symlink(ec) || !fs::is_empty(e.path(), ec))
				fail("the folder " + name + " was touched");
			seen++;
			continue;
		}
		if (!e.is_regular_file(ec) || e.is_symlink(ec))
			fail("not a regular file: " + printable(name));
		auto stamp = stamps.find(name);
		if (stamp != stamps.end()) {
			if (e.file_size(ec) != stamp->second.size ||
			    e.last_write_time(ec) != stamp->second.changed)
				fail("the fixture " + name + " was changed");
			seen++;
			continue;
		}
		written[name] = slurp(e.path());
		made.push_back(e.path());
	}
	if (seen != stamps.size() + 1)
		fail("a fixture is gone");
	for (const fs::path &p : made)
		fs::remove(p, ec);
	return written;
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
	// Paths stay inside the scratch folder: a word after the invocation
	// name could otherwise open a device or a pipe and block.
	for (std::size_t i = 1; i < words.size(); i++)
		if (words[i].find('/') != std::string::npos)
			return false;
	return true;
}

// Whether a path names a folder: reading it fails, which is no end of
// the image but an error, "Is a directory".
bool is_folder(const std::string &path)
{
	return path == "." || path == ".." || path == TAKEN_BY_A_FOLDER;
}

// What the program reads from a path: a fixture's bytes, or no file at
// all.
std::optional<std::string> contents_of(const std::string &path)
{
	auto it = fixtures.find(path);
	if (it == fixtures.end())
		return std::nullopt;
	return it->second;
}

// atoi, held to the int range.
long long number_of(const std::string &text)
{
	std::size_t i = 0;
	while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
		i++;
	bool minus = i < text.size() && text[i] == '-';
	if (i < text.size() && (text[i] == '-' || text[i] == '+'))
		i++;
	long long v = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
		v = std::min(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
	return minus ? -v : std::min(v, static_cast<long long>(INT_MAX));
}

// 11 is slot 0, 18 slot 7, 21 slot 8; other numbers land where the
// arithmetic puts them (19 on slot 8, 10 on slot -1).
long long slot_of(long long number)
{
	long long m = number - 11;
	return m / 10 * 8 + m % 10;
}

void select_operand(const std::string &op, std::vector<int> &slots)
{
	std::size_t hyphen = op.find('-');
	if (hyphen == std::string::npos) {
		long long s = slot_of(number_of(op));
		if (s >= 0 && s <= 31)
			slots.push_back(static_cast<int>(s));
		return;
	}
	long long first = std::max(0LL, slot_of(number_of(op.substr(0, hyphen))));
	long long last = std::min(31LL, slot_of(number_of(op.substr(hyphen + 1))));
	for (long long s = first; s <= last; s++)
		slots.push_back(static_cast<int>(s));
}

std::string invocation_name(const std::string &argv0)
{
	if (argv0.empty())
		return "tonerip";
	return argv0.substr(argv0.rfind('/') + 1);
}

// A folder named as the image: one line in the system's words, nothing
// written.
ExpectedRun read_error(const std::string &progname, const std::string &path, int status)
{
	return ExpectedRun{"", progname + ": " + path + ": Is a directory\n", status, fixtures};
}

ExpectedRun expected_listing_of(const std::string &path, const std::string &progname)
{
	if (is_folder(path))
		return read_error(progname, path, 2);
	std::optional<std::string> bytes = contents_of(path);
	if (!bytes)
		return ExpectedRun{"", "", 2, fixtures};
	auto data = reinterpret_cast<const std::uint8_t *>(bytes->data());
	ExpectedRun r = expected_listing(std::span<const std::uint8_t>(data, bytes->size()));
	r.files = fixtures;
	return r;
}

ExpectedRun expected_extraction(const std::optional<std::string> &path, bool raw, bool smpl, bool overwrite,
				const std::vector<std::string> &operands, const std::string &progname)
{
	if (path && is_folder(*path))
		return read_error(progname, *path, 1);
	std::optional<std::string> bytes = path ? contents_of(*path) : std::nullopt;
	if (!bytes)
		return ExpectedRun{"", "", 1, fixtures};
	std::vector<int> slots;
	for (const std::string &op : operands)
		select_operand(op, slots);
	auto data = reinterpret_cast<const std::uint8_t *>(bytes->data());
	return expected_export(std::span<const std::uint8_t>(data, bytes->size()),
			       ExportSetting{.raw = raw,
					     .overwrite = overwrite,
					     .smpl = smpl,
					     .slots = slots,
					     .before = fixtures,
					     .directories = {TAKEN_BY_A_FOLDER},
					     .progname = progname});
}

ExpectedRun diagnostic(const std::string &progname, const char *words, char c)
{
	return ExpectedRun{"", progname + ": " + words + " -- " + c + "\n", 1, fixtures};
}

// The scan: options from the left, never reordered; a word that does not
// begin with '-', a lone "-" and a '-' inside a cluster end it in place,
// "--..." ends it and is used up; a letter that takes an argument takes
// the rest of its word or else the next word.
std::optional<ExpectedRun> expected_run(const std::vector<std::string> &words)
{
	std::string progname = invocation_name(words[0]);
	std::size_t n = words.size();
	std::size_t i = 1;
	bool raw = false;
	bool smpl = false;
	bool overwrite = false;
	bool library = false; // -c or -a: a run this model leaves to the library tests
	std::optional<std::string> path;

	for (bool scanning = true; scanning && i < n;) {
		const std::string &w = words[i];
		if (w.size() < 2 || w[0] != '-')
			break;
		if (w[1] == '-') {
			i++;
			break;
		}
		for (std::size_t j = 1; j < w.size(); j++) {
			char c = w[j];
			if (c == '-') {
				scanning = false;
				break;
			}
			if (c == 'h')
				return ExpectedRun{USAGE, "", 0, fixtures};
			if (c == 'r' || c == 's' || c == 'c') {
				raw = raw || c == 'r';
				smpl = smpl || c == 's';
				library = library || c == 'c';
				if (j + 1 == w.size())
					i++;
				continue;
			}
			if (c != 'l' && c != 'x' && c != 'X' && c != 'a') {
				return diagnostic(progname, "illegal option", c);
			}
			std::string arg = w.substr(j + 1);
			i++;
			if (arg.empty()) {
				if (i >= n)
					return diagnostic(progname, "option requires an argument", c);
				arg = words[i++];
			}
			if (c == 'l')
				return expected_listing_of(arg, progname);
			if (c == 'a') {
				library = true;
				break;
			}
			path = arg;
			overwrite = overwrite || c == 'X';
			break;
		}
	}
	if (i == 1)
		return ExpectedRun{USAGE, "", 0, fixtures};
	if (library)
		return std::nullopt;
	return expected_extraction(path, raw, smpl, overwrite,
				   std::vector<std::string>(words.begin() + i, words.end()), progname);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	enter_parent_folder();
	make_fixtures();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::vector<std::string> words;
	if (!split_words(data, size, words))
		return -1; // not added to the corpus
	std::optional<ExpectedRun> modelled = expected_run(words);
	if (!modelled)
		return -1; // a library run, which writes folders: not added to the corpus
	ExpectedRun want = std::move(*modelled);
	CapturedRun run = run_in_folder(words, fixture_folder);
	std::string what = printable(std::string(reinterpret_cast<const char *>(data), size));
	expect_run(what, run, want.out, want.err, want.status);
	for (const auto &[name, bytes] : fixtures) {
		auto it = want.files.find(name);
		if (it == want.files.end() || it->second != bytes)
			fail(what + ": the reference changes the fixture " + name);
		want.files.erase(it);
	}
	expect_files(what, files_written(), want.files);
	expect_parent_holds({"fixtures"});
	return 0;
}
