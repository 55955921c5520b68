// Stopping a run: a whole-disk export stopped by each signal that ends a
// process and can be caught, at moments spread from before the program
// starts to after it ends.  Whatever the signal and the moment, no name
// holds a cut-off file, no temporary file is left, -X never leaves fewer
// complete files than were there, the log names every file the run
// wrote, and the process ends by the signal it was sent.  Core dumps are
// off (the runner sets the limit to 0), so SIGQUIT and SIGXCPU leave no
// core file either.  Nothing here asserts on time: the moments only
// spread the stops over the run.
#include "image_builder.hpp"
#include "posix_child.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;
using Clock = std::chrono::steady_clock;

struct Signal {
	int number;
	const char *name;
};

// Ten signals, each with -x into an empty folder and -X over a complete
// export: twenty kinds of stop, four moments each, spread over the run.
const Signal SIGNALS[] = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
			  {SIGQUIT, "SIGQUIT"}, {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
			  {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
			  {SIGPROF, "SIGPROF"}};
constexpr int SIGNAL_COUNT = static_cast<int>(std::size(SIGNALS));
constexpr int KINDS = 2 * SIGNAL_COUNT;
constexpr int MOMENTS_PER_KIND = 4;
constexpr int STOPS = KINDS * MOMENTS_PER_KIND;
constexpr double EARLIEST_STOP_US = 5;
// The latest stop comes a quarter after a whole run took.
constexpr double LATEST_STOP_PART = 1.25;

// A whole disk with 32 tones of four segments each (about 2.6 MB of WAV
// files in all, so that many stops come in the middle of a file).  Each
// tone starts at another point of its bank's noise, so that a file under
// the wrong name shows.
DiskImageBytes whole_disk()
{
	constexpr int TONE_SEGMENTS = 4;
	constexpr int TONES_PER_BANK = 16;
	constexpr std::uint32_t START_STEP = 1000; // samples
	DiskImageBytes img = blank_image("S550", "INTERRUPTS", FULL_DISK_BYTES);
	std::vector<std::uint16_t> noise(TONE_SEGMENTS * SEGMENT_SAMPLES);
	std::uint32_t x = 1;
	for (std::uint16_t &code : noise) {
		x = x * 1103515245 + 12345;
		code = static_cast<std::uint16_t>(x >> 20);
	}
	put_samples(img, BANK_A_OFFSET, noise);
	put_samples(img, BANK_B_OFFSET, noise);
	for (int s = 0; s < TONE_SLOTS; s++) {
		std::string name = "T";
		name += tone_number_text(s); // GCC 12 sees a false overlap in "T" + ...
		set_tone(
			img, s,
			ToneFields{.name = name,
				   .wave_bank = s / TONES_PER_BANK,
				   .segment_count = TONE_SEGMENTS,
				   .start_point = START_STEP * static_cast<std::uint32_t>(s % TONES_PER_BANK),
				   .end_point = TONE_SEGMENTS * SEGMENT_SAMPLES});
	}
	return img;
}

Files files_in(const ScratchDir &dir)
{
	Files files;
	for (const std::string &name : dir.list())
		files[name] = read_file(dir.file(name));
	return files;
}

void fill(const ScratchDir &dir, const Files &files)
{
	for (const auto &[name, bytes] : files)
		write_file(dir.file(name), bytes);
}

// What the stops of one kind ended in.
struct Tally {
	int by_signal = 0;
	int finished = 0;
	int mid_file = 0; // -x: a file announced but not there, the one being written
	int fewest_lines = TONE_SLOTS;
	int most_lines = 0;
};

class Interrupt : public testing::Test {
protected:
	void SetUp() override
	{
		write_file(images.file("disk.img"), whole_disk());
		ScratchDir ref;
		Clock::time_point t0 = Clock::now();
		RunResult r =
			run_program(TONERIP_BINARY, {"-x", image(), "11-48"}, RunOptions{.cwd = ref.path});
		whole_run = Clock::now() - t0;
		ASSERT_EQ(r.status, 0) << r.err;
		log = r.out;
		complete = files_in(ref);
		ASSERT_EQ(complete.size(), static_cast<std::size_t>(TONE_SLOTS));
	}

	std::string image() const { return images.file("disk.img"); }

	// The moment of stop k: the first half of the stops from a few
	// microseconds to a quarter of a whole run, each a like step further
	// (start-up and the first files), the second half in even steps from
	// there to a quarter past the run's end.
	std::chrono::microseconds moment(int k) const
	{
		double whole = std::chrono::duration<double, std::micro>(whole_run).count();
		double quarter = std::max(whole / 4, EARLIEST_STOP_US);
		double part = 2.0 * k / (STOPS - 1);
		double us = part <= 1 ? EARLIEST_STOP_US * std::pow(quarter / EARLIEST_STOP_US, part)
				      : quarter + (part - 1) * (LATEST_STOP_PART * whole - quarter);
		return std::chrono::microseconds(static_cast<long>(us));
	}

	ScratchDir images;
	Clock::duration whole_run{};
	std::string log;
	Files complete;
};

// Standard error without the line in which qemu-user, the emulator of a
// cross build, reports a signal that ended its program with a core dump
// (it says so with the core limit at 0 too).  tonerip itself says nothing.
std::string without_emulator_report(const std::string &err)
{
	const std::string report = "qemu: uncaught target signal ";
	if (err.rfind(report, 0) != 0 || err.find('\n') + 1 != err.size())
		return err;
	return "";
}

int lines_of(const std::string &out)
{
	return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

TEST_F(Interrupt, LeavesWholeFilesOrNone)
{
	std::map<std::string, Tally> tallies;
	for (int k = 0; k < STOPS; k++) {
		const Signal &signal = SIGNALS[k % SIGNAL_COUNT];
		const int sig = signal.number;
		const bool overwrite = k % KINDS >= SIGNAL_COUNT;
		const std::string what = std::string(overwrite ? "-X " : "-x ") + signal.name;
		SCOPED_TRACE(what + ", stop " + std::to_string(k));

		ScratchDir work;
		if (overwrite)
			fill(work, complete);
		StartedRun run = start_program(TONERIP_BINARY, {overwrite ? "-X" : "-x", image(), "11-48"},
					       RunOptions{.cwd = work.path});
		std::this_thread::sleep_for(moment(k));
		kill(run.pid, sig);
		RunResult r = finish_program(run);

		// Ended by the signal, or finished before it came.
		EXPECT_TRUE(r.status == 128 + sig || r.status == 0) << r.status;
		EXPECT_EQ(without_emulator_report(r.err), "");
		// The log is a whole-line beginning of the full one.
		EXPECT_EQ(log.compare(0, r.out.size(), r.out), 0) << r.out;
		EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');

		Files left = files_in(work);
		for (const auto &[name, bytes] : left) {
			auto want = complete.find(name);
			ASSERT_NE(want, complete.end()) << "left behind: " << name;
			EXPECT_EQ(bytes, want->second) << name;
			if (!overwrite) {
				EXPECT_NE(r.out.find(" -> " + name + "\n"), std::string::npos) << name;
			}
		}
		if (overwrite || r.status == 0) {
			EXPECT_EQ(left.size(), complete.size());
		}

		Tally &t = tallies[what];
		(r.status == 0 ? t.finished : t.by_signal)++;
		if (!overwrite && lines_of(r.out) == static_cast<int>(left.size()) + 1)
			t.mid_file++;
		t.fewest_lines = std::min(t.fewest_lines, lines_of(r.out));
		t.most_lines = std::max(t.most_lines, lines_of(r.out));
	}
	std::printf("%d stops over %.1f ms (a whole run's time and a quarter):\n", STOPS,
		    LATEST_STOP_PART * std::chrono::duration<double, std::milli>(whole_run).count());
	for (const auto &[what, t] : tallies)
		std::printf(
			"  %-12s %d ended by the signal (%d of them in a file's write), %d finished first; "
			"%d to %d progress lines\n",
			what.c_str(), t.by_signal, t.mid_file, t.finished, t.fewest_lines, t.most_lines);
}

// A signal that the parent ignored (nohup ignores SIGHUP, a shell SIGINT
// and SIGQUIT of a background job) stays ignored: the run goes on to its
// end and writes every file.
TEST_F(Interrupt, SignalsIgnoredFromTheStartStayIgnored)
{
	ScratchDir work;
	RunOptions options{.cwd = work.path};
	for (const Signal &s : SIGNALS)
		options.ignored_signals.push_back(s.number);
	StartedRun run = start_program(TONERIP_BINARY, {"-x", image(), "11-48"}, options);
	std::this_thread::sleep_for(whole_run / 4);
	for (const Signal &s : SIGNALS)
		kill(run.pid, s.number);
	RunResult r = finish_program(run);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, log);
	EXPECT_EQ(files_in(work), complete);
}

// With SIGPIPE ignored, a standard output whose reader is gone is a
// write error like any other: every file is still written, and the run
// says why it failed.
TEST_F(Interrupt, AClosedPipeIsAWriteError)
{
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	close(ends[0]);
	ScratchDir work;
	StartedRun run = start_program(TONERIP_BINARY, {"-x", image(), "11-48"}, RunOptions{.cwd = work.path},
				       ends[1]);
	close(ends[1]);
	RunResult r = finish_program(run);
	EXPECT_EQ(r.err, "tonerip: stdout: Broken pipe\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(files_in(work), complete);
}

// A library export stopped at moments spread over its run: under each
// disk's own name there is its whole folder or nothing, never a part of
// it; what the stop cut off lies in hidden temporary folders alone.
TEST_F(Interrupt, LibraryExportLeavesWholeDiskFoldersOrNone)
{
	namespace fs = std::filesystem;
	constexpr int DISKS = 12;
	constexpr int LIBRARY_STOPS = 24;
	ScratchDir work;
	for (int d = 0; d < DISKS; d++)
		fs::copy_file(image(), work.file("disk" + std::to_string(d) + ".img"));
	// Copies are one disk; each gets a name of its own.
	for (int d = 0; d < DISKS; d++) {
		std::vector<std::uint8_t> bytes = read_file(work.file("disk" + std::to_string(d) + ".img"));
		bytes[DISK_NAME_OFFSET] = static_cast<std::uint8_t>('A' + d);
		write_file(work.file("disk" + std::to_string(d) + ".img"), bytes);
	}
	auto tree = [](const std::string &folder) {
		Files files;
		for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
			if (!e.is_directory())
				files[fs::relative(e.path(), folder).generic_string()] =
					read_file(e.path().string());
		return files;
	};
	std::vector<std::string> args{"-a", "out"};
	for (int d = 0; d < DISKS; d++)
		args.push_back("disk" + std::to_string(d) + ".img");
	Clock::time_point t0 = Clock::now();
	RunResult whole = run_program(TONERIP_BINARY, args, RunOptions{.cwd = work.path});
	double run_us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
	ASSERT_EQ(whole.status, 0) << whole.err;
	const std::string complete_dir = work.file("complete");
	fs::rename(work.file("out"), complete_dir);

	int cut_short = 0;
	for (int k = 0; k < LIBRARY_STOPS; k++) {
		SCOPED_TRACE("stop " + std::to_string(k));
		fs::remove_all(work.file("out"));
		const int sig = k % 2 == 0 ? SIGINT : SIGTERM;
		StartedRun run = start_program(TONERIP_BINARY, args, RunOptions{.cwd = work.path});
		std::this_thread::sleep_for(
			std::chrono::microseconds(static_cast<long>(run_us * k / LIBRARY_STOPS)));
		kill(run.pid, sig);
		RunResult r = finish_program(run);
		EXPECT_TRUE(r.status == 128 + sig || r.status == 0) << r.status;
		if (!fs::exists(work.file("out")))
			continue;
		for (const fs::directory_entry &e : fs::directory_iterator(work.file("out"))) {
			std::string name = e.path().filename().string();
			if (name.rfind(".tonerip-", 0) == 0) {
				cut_short++;
				continue;
			}
			if (name == "catalogue.tsv") {
				EXPECT_EQ(read_file(e.path().string()),
					  read_file(complete_dir + "/catalogue.tsv"));
				continue;
			}
			EXPECT_EQ(tree(e.path().string()), tree(complete_dir + "/" + name)) << name;
		}
	}
	std::printf("%d library stops: %d temporary folders left, none under a disk's name\n", LIBRARY_STOPS,
		    cut_short);
}

} // namespace
