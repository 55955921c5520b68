// Writes the demo disk: a full-size S-550 floppy image holding a few
// synthetic tones that are easy to tell apart by ear.
//
//   tonerip_demo_disk demo.img          writes the image
//   tonerip_demo_disk --check DIR       checks the files that
//                                       "tonerip -x demo.img 11-48" wrote
//                                       in DIR, byte for byte
//
// Every sound is computed, and the noise comes from a fixed seed, so the
// image is the same on every machine and every run.
#include "image_builder.hpp"

#include "image/disk_image.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double RATE_30K = 30000.0;
constexpr double RATE_15K = 15000.0;

// 12-bit codes are two's complement: the sampler's zero is code 0 and
// its most negative value code 0x800.
constexpr double FULL_SCALE = 2047.0;

struct DemoTone {
	int slot;
	ToneFields record;
	std::string file;                // what "tonerip -x" names it
	std::vector<std::uint16_t> wave; // every sample of its segments
};

std::uint16_t code_of(double v)
{
	long s = std::lround(std::clamp(v, -1.0, 1.0) * FULL_SCALE);
	return static_cast<std::uint16_t>(s & 0xFFF);
}

double rate_of(const ToneFields &t)
{
	return t.rate_flag != 0 ? RATE_15K : RATE_30K;
}

std::size_t samples_of(const ToneFields &t)
{
	return static_cast<std::size_t>(t.segment_count) * SEGMENT_SAMPLES;
}

// A short fade at both ends keeps the ends of the span from clicking.
double fade(std::size_t i, std::size_t n, double rate)
{
	double edge = 0.01 * rate;
	double in = static_cast<double>(i) / edge;
	double out = static_cast<double>(n - i) / edge;
	return std::min({1.0, in, out});
}

// The demo's noise: xorshift32 from a fixed seed, in -1 to 1.
struct Noise {
	std::uint32_t state = 0x2545F491;
	double next()
	{
		state ^= state << 13;
		state ^= state >> 17;
		state ^= state << 5;
		return static_cast<double>(state) / 2147483648.0 - 1.0;
	}
};

template <typename Voice> std::vector<std::uint16_t> render(const ToneFields &t, Voice voice)
{
	std::size_t n = samples_of(t);
	double rate = rate_of(t);
	std::vector<std::uint16_t> wave(n);
	for (std::size_t i = 0; i < n; i++)
		wave[i] = code_of(voice(static_cast<double>(i) / rate) * fade(i, n, rate));
	return wave;
}

double phase(double t, double hz)
{
	double cycles = t * hz;
	return cycles - std::floor(cycles);
}

std::vector<std::uint16_t> sine(const ToneFields &t, double hz)
{
	return render(t, [hz](double s) { return 0.5 * std::sin(2 * std::numbers::pi * hz * s); });
}

std::vector<std::uint16_t> saw(const ToneFields &t, double hz)
{
	return render(t, [hz](double s) { return 0.4 * (2 * phase(s, hz) - 1); });
}

std::vector<std::uint16_t> square(const ToneFields &t, double hz)
{
	return render(t, [hz](double s) { return phase(s, hz) < 0.5 ? 0.25 : -0.25; });
}

// C major triad, struck and dying away.
std::vector<std::uint16_t> chord(const ToneFields &t)
{
	return render(t, [](double s) {
		double v = std::sin(2 * std::numbers::pi * 261.63 * s) +
			   std::sin(2 * std::numbers::pi * 329.63 * s) +
			   std::sin(2 * std::numbers::pi * 392.00 * s);
		return 0.25 * v * std::exp(-1.2 * s);
	});
}

// A burst of white noise that dies within its first 6,000 samples.
std::vector<std::uint16_t> noise_burst(const ToneFields &t)
{
	Noise noise;
	return render(t, [&noise](double s) { return 0.6 * noise.next() * std::exp(-12.0 * s); });
}

// A plucked string: a period of noise fed round an averaging delay line
// (Karplus-Strong).
std::vector<std::uint16_t> pluck(const ToneFields &t, double hz)
{
	std::size_t period = static_cast<std::size_t>(std::lround(rate_of(t) / hz));
	std::vector<double> line(period);
	Noise noise;
	for (double &v : line)
		v = 0.5 * noise.next();
	std::size_t k = 0;
	return render(t, [&](double) {
		double v = line[k];
		line[k] = 0.996 * 0.5 * (line[k] + line[(k + 1) % period]);
		k = (k + 1) % period;
		return v;
	});
}

// Slot 2 (tone 13) stays empty, between tones in use; tone 12 is a
// subtone of tone 11 and so is listed but never exported.  Each tone's
// original key is the MIDI note it sounds, and between them they hold a
// forward and an alternate loop, a one-shot and a reverse tone, which
// -s shows in its "smpl" chunks.
std::vector<DemoTone> demo_tones()
{
	std::vector<DemoTone> tones;

	ToneFields t{.name = "SINE A4",
		     .original_key = 69,
		     .segment_count = 2,
		     .end_point = 24576,
		     .loop_point = 12288,
		     .loop_mode = LOOP_FORWARD};
	tones.push_back({0, t, "SINE_A4.wav", sine(t, 440.0)});

	ToneFields sub = t;
	sub.subtone = 1;
	tones.push_back({1, sub, "", {}});

	t = {.name = "SAW C3",
	     .rate_flag = 1,
	     .original_key = 48,
	     .segment_top = 2,
	     .segment_count = 2,
	     .end_point = 24576,
	     .loop_point = 12288,
	     .loop_mode = LOOP_ALTERNATE};
	tones.push_back({3, t, "SAW_C3.wav", saw(t, 130.81)});

	// Four segments, with its start, end and loop points inside them;
	// struck and dying away, it plays once.
	t = {.name = "CHORD C",
	     .original_key = 60,
	     .segment_top = 4,
	     .segment_count = 4,
	     .start_point = 1200,
	     .end_point = 45000,
	     .loop_point = 24000,
	     .loop_mode = LOOP_ONE_SHOT};
	tones.push_back({4, t, "CHORD_C.wav", chord(t)});

	t = {.name = "SQUARE",
	     .original_key = 57,
	     .wave_bank = 1,
	     .segment_count = 2,
	     .end_point = 24576,
	     .loop_mode = LOOP_FORWARD};
	tones.push_back({8, t, "SQUARE.wav", square(t, 220.0)});

	// Played backwards, the burst swells instead of dying away.
	t = {.name = "NOISE",
	     .rate_flag = 1,
	     .original_key = 60,
	     .wave_bank = 1,
	     .segment_top = 2,
	     .end_point = 6000,
	     .loop_mode = LOOP_REVERSE};
	tones.push_back({9, t, "NOISE.wav", noise_burst(t)});

	t = {.name = "PLUCK G3",
	     .original_key = 55,
	     .wave_bank = 1,
	     .segment_top = 3,
	     .segment_count = 2,
	     .end_point = 24576,
	     .loop_point = 20000,
	     .loop_mode = LOOP_FORWARD};
	tones.push_back({10, t, "PLUCK_G3.wav", pluck(t, 196.0)});

	return tones;
}

int write_image(const char *path)
{
	DiskImageBytes img = blank_image("S550", "TONERIP DEMO", FULL_DISK_BYTES);
	for (const DemoTone &d : demo_tones()) {
		set_tone(img, d.slot, d.record);
		if (!d.wave.empty())
			put_tone_samples(img, d.record, d.wave);
	}
	if (img.size() != FULL_DISK_BYTES) {
		std::fprintf(stderr, "demo disk: the tones do not fit a %zu-byte disk\n", FULL_DISK_BYTES);
		return 1;
	}

	std::FILE *f = std::fopen(path, "wb");
	if (f == nullptr) {
		std::fprintf(stderr, "demo disk: %s: %s\n", path, std::strerror(errno));
		return 1;
	}
	bool ok = std::fwrite(img.data(), 1, img.size(), f) == img.size();
	if (std::fclose(f) != 0)
		ok = false;
	if (!ok) {
		std::fprintf(stderr, "demo disk: %s: %s\n", path, std::strerror(errno));
		std::remove(path);
		return 1;
	}
	return 0;
}

// Each exported file must be the 16-bit form of the samples from the
// tone's start point up to its end point.
int check_exports(const std::string &dir)
{
	int bad = 0;
	for (const DemoTone &d : demo_tones()) {
		if (d.file.empty())
			continue;
		auto first = d.wave.begin() + d.record.start_point;
		auto last = d.wave.begin() + d.record.end_point;
		std::vector<std::uint16_t> span(first, last);
		std::vector<std::uint8_t> want =
			expected_wav(static_cast<std::uint32_t>(rate_of(d.record)), span);
		std::string path = dir + "/" + d.file;
		if (read_file(path) != want) {
			std::fprintf(stderr, "demo disk: %s is not the expected %zu bytes\n", path.c_str(),
				     want.size());
			bad = 1;
		}
	}
	return bad;
}

} // namespace

int main(int argc, char *argv[])
{
	if (argc == 2 && std::strcmp(argv[1], "--check") != 0)
		return write_image(argv[1]);
	if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
		return check_exports(argv[2]);
	std::fprintf(stderr, "usage: tonerip_demo_disk <image> | --check <dir>\n");
	return 2;
}
