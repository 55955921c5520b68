// The container decoders' part of the benchmark: not a test.
//
//   tonerip_bench_containers encode disk.img disk.hfe disk.imd
//       writes a raw image as HFE (MFM cells, 250 kbit/s, 300 rpm) and as
//       IMD (sectors of one repeated byte compressed, the rest stored);
//   tonerip_bench_containers decode file [repetitions]
//       reads a file into memory, decodes it that many times (default 1)
//       and prints the fastest and the median time of one decode.  Run
//       under /usr/bin/time for the peak memory of one decode.  A file of
//       a KryoFlux stream set stands for the whole set: all its files are
//       read, and their decode is timed.
//   tonerip_bench_containers pll disk.img
//       writes the raw image as SCP flux files of one revolution, a speed
//       drift of +-3 % over each and transitions moved at random by up
//       to +-10 % to +-30 % of a cell, and prints how many of the 1,440
//       sectors the decoder recovers from each; and the same at 360 rpm
//       and 15 % either side of it.
#include "container_encoder.hpp"
#include "image/container/container.hpp"
#include "image/decode_image.hpp"
#include "image_builder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

int encode(const char *raw_path, const char *hfe_path, const char *imd_path)
{
	std::vector<std::uint8_t> raw = read_file(raw_path);
	if (raw.size() != FULL_DISK_BYTES) {
		std::fprintf(stderr, "%s: %zu bytes, not a whole disk\n", raw_path, raw.size());
		return 1;
	}
	write_file(hfe_path, encode_hfe(raw));
	write_file(imd_path, encode_imd(raw));
	return 0;
}

// The files of the KryoFlux set that path names, if it names one: all of
// its files read, those not there empty; else none.
std::vector<std::vector<std::uint8_t>> kryoflux_files(const char *path, const std::vector<std::uint8_t> &file)
{
	std::vector<std::vector<std::uint8_t>> files;
	for (const std::string &member : kryoflux_set_of(path, file)) {
		std::FILE *in = std::fopen(member.c_str(), "rb");
		files.push_back(in != nullptr ? read_file(member.c_str()) : std::vector<std::uint8_t>());
		if (in != nullptr)
			std::fclose(in);
	}
	return files;
}

// One decode of the file, or of the set: the copies read and laid out.
Result<DiskLayout> decode_once(const std::vector<std::uint8_t> &file,
			       const std::vector<std::vector<std::uint8_t>> &set)
{
	if (set.empty())
		return decode_container(file);
	Result<ContainerRead> read = read_kryoflux_set(set);
	if (!read.ok())
		return Refusal{read.reason()};
	return lay_out(read.value());
}

int decode(const char *path, int repetitions)
{
	std::vector<std::uint8_t> file = read_file(path);
	std::vector<std::vector<std::uint8_t>> set = kryoflux_files(path, file);
	std::size_t bytes = file.size();
	if (!set.empty()) {
		bytes = 0;
		for (const std::vector<std::uint8_t> &f : set)
			bytes += f.size();
	}
	std::vector<std::uint8_t> raw;
	DiskDamage damage;
	std::vector<double> ms;
	for (int i = 0; i < repetitions; i++) {
		auto start = std::chrono::steady_clock::now();
		Result<DiskLayout> r = decode_once(file, set);
		std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
		if (!r.ok()) {
			std::fprintf(stderr, "%s: %s\n", path, r.reason().c_str());
			return 1;
		}
		raw = std::move(r.value().raw);
		damage = std::move(r.value().damage);
		ms.push_back(took.count());
	}
	std::sort(ms.begin(), ms.end());
	std::printf("%s%s: %zu bytes -> %zu bytes, %zu damaged sectors, fastest %.3f ms, median %.3f ms (%d "
		    "runs)\n",
		    path, set.empty() ? "" : " (KryoFlux set)", bytes, raw.size(), damage.size(), ms.front(),
		    ms[ms.size() / 2], repetitions);
	return 0;
}

int pll(const char *raw_path)
{
	std::vector<std::uint8_t> raw = read_file(raw_path);
	for (int percent : {10, 15, 20, 25, 30}) {
		std::vector<std::uint8_t> file =
			encode_scp(raw, {.revolutions = 1, .jitter = percent / 100.0, .drift = 0.03});
		Result<DiskLayout> r = decode_container(file);
		std::size_t good = r.ok() ? DISK_SECTORS - r.value().damage.size() : 0;
		std::printf("jitter +-%d %%, drift +-3 %%, one revolution: %zu of the 1,440 sectors\n",
			    percent, good);
	}
	for (double rpm : {360.0, 360 * 0.85, 360 * 1.15}) {
		std::vector<std::uint8_t> file =
			encode_scp(raw, {.revolutions = 1, .jitter = 0.10, .drift = 0.03, .rpm = rpm});
		Result<DiskLayout> r = decode_container(file);
		std::size_t good = r.ok() ? DISK_SECTORS - r.value().damage.size() : 0;
		bool exact = r.ok() && r.value().raw == raw;
		std::printf("%.0f rpm, jitter +-10 %%, drift +-3 %%, one revolution: %zu of the 1,440 "
			    "sectors%s\n",
			    rpm, good, exact ? ", the exact raw image" : "");
	}
	return 0;
}

} // namespace

int main(int argc, char *argv[])
{
	std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "encode" && argc == 5)
		return encode(argv[2], argv[3], argv[4]);
	if (mode == "decode" && (argc == 3 || argc == 4))
		return decode(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
	if (mode == "pll" && argc == 3)
		return pll(argv[2]);
	std::fprintf(stderr,
		     "usage: %s encode disk.img disk.hfe disk.imd\n"
		     "       %s decode file [repetitions]\n"
		     "       %s pll disk.img\n",
		     argv[0], argv[0], argv[0]);
	return 2;
}
