// Reading an image file into memory, once per run, as much of it as its
// kind can use; decode_image_file then makes it the raw image.
#include "cli/image_file.hpp"

#include "cli/diagnostic.hpp"
#include "cli/side_by_side.hpp"
#include "cli/stdio_file.hpp"
#include "image/container/kryoflux_set.hpp"
#include "image/decode_image.hpp"
#include "image/diagnostic_line.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace {

// The bytes go through a small buffer into one that has room for them
// all, so that the large one is written once, not zero-filled first.
constexpr std::size_t READ_CHUNK_BYTES = std::size_t{64} << 10;

// A file this large (a flux file) is mapped rather than read: its bytes
// then come from the system's cache as the decoder reads them, instead of
// being copied into a buffer of their own first.  A smaller one costs
// little to read and never runs the risk of a mapping: should another
// program cut a mapped file short, the read past its new end ends the run
// (see map_file).
constexpr std::size_t MAP_FROM_BYTES = std::size_t{4} << 20;
constexpr const char *CUT_SHORT = "cut short by another program while it was read";
// The files of a stream set read at once (see read_set).
constexpr std::size_t FILES_AT_ONCE = 32;

// The bytes from the stream's position to its end, where it can tell (a
// regular file can), so that the file is read into one buffer of its size:
// a buffer grown as it fills would hold the old and the new at once.
std::size_t bytes_left(std::FILE *in)
{
	long here = std::ftell(in);
	if (here < 0 || std::fseek(in, 0, SEEK_END) != 0)
		return 0;
	long end = std::ftell(in);
	if (std::fseek(in, here, SEEK_SET) != 0 || end < here)
		return 0;
	return static_cast<std::size_t>(end - here);
}

std::size_t read_stream(void *source, std::uint8_t *out, std::size_t count, int &error)
{
	auto *in = static_cast<std::FILE *>(source);
	errno = 0;
	std::size_t got = std::fread(out, 1, count, in);
	if (got < count && std::ferror(in) != 0)
		error = errno_or_eio();
	return got;
}

// Appends what the reader holds, up to limit bytes in all.  Returns 0,
// or the errno value of a read error.
int read_up_to(const ImageReader &reader, std::size_t limit, std::vector<std::uint8_t> &bytes)
{
	// Not zero-filled either: a set reads one for each of its files.  (A
	// plain new, as the libc++ of Clang 14 lacks make_unique_for_overwrite.)
	std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[READ_CHUNK_BYTES]);
	while (bytes.size() < limit) {
		std::size_t want = std::min(READ_CHUNK_BYTES, limit - bytes.size());
		int error = 0;
		std::size_t got = reader.read(reader.source, chunk.get(), want, error);
		if (error != 0)
			return error;
		bytes.insert(bytes.end(), chunk.get(), chunk.get() + got);
		if (got < want)
			break;
	}
	return 0;
}

std::size_t named_file_index(const std::vector<std::string> &paths, const char *named)
{
	return static_cast<std::size_t>(std::find(paths.begin(), paths.end(), named) - paths.begin());
}

// Why a file of a set could not be opened, for its diagnostic.
const char *open_failure(int error)
{
	return error == NOT_A_PLAIN_FILE ? "not a plain file (a FIFO, a device or a socket)"
					 : std::strerror(error);
}

// Reads the file of a set at path, up to limit bytes, into bytes: 0, also
// where there is no such file (a track the set does not hold), or why it
// could not be opened or read.
int read_member(const std::string &path, std::size_t limit, std::vector<std::uint8_t> &bytes)
{
	int open_error = 0;
	UniqueFile in(open_plain_file(path.c_str(), open_error));
	if (!in)
		return open_error == ENOENT ? 0 : open_error;
	ImageReader reader{read_stream, in.get(), bytes_left(in.get())};
	bytes.reserve(std::min(limit, reader.size + 1));
	return read_up_to(reader, limit, bytes);
}

// The files of a KryoFlux stream set, each as far as the decoder can use
// and all of them no further than the set can be; the file at path named
// is read already, its bytes in named_bytes.  A file that is not there is
// left empty: a track the set does not hold.  One that is there but cannot
// be opened (unreadable, a loop of links, or no plain file, which is never
// opened, lest it wait for ever) or read is a failure: its errno value or
// NOT_A_PLAIN_FILE, and failed names the file.
//
// The files are many and small, and each open and read waits on the
// system, so they are read FILES_AT_ONCE at a time on the run's threads,
// where so many cannot take the set past its limit: each is then read
// as far as it would be one after another, and the first that fails,
// in the set's order, is the one named.
int read_set(const std::vector<std::string> &paths, const char *named, std::vector<std::uint8_t> named_bytes,
	     const RunEach &run_each, std::vector<std::vector<std::uint8_t>> &files, std::string &failed)
{
	files.assign(paths.size(), {});
	std::vector<int> errors(paths.size(), 0);
	std::size_t total = 0;
	for (std::size_t i = 0; i < paths.size() && total < kryoflux_set_limit();) {
		std::size_t room = kryoflux_set_limit() - total;
		std::size_t count = room / kryoflux_file_limit() >= FILES_AT_ONCE
					    ? std::min(FILES_AT_ONCE, paths.size() - i)
					    : 1;
		run_each(count, [&](std::size_t k) {
			if (paths[i + k] == named)
				files[i + k] = std::move(named_bytes);
			else
				errors[i + k] = read_member(
					paths[i + k], std::min(kryoflux_file_limit(), room), files[i + k]);
		});
		for (std::size_t end = i + count; i < end; i++) {
			if (errors[i] != 0) {
				failed = paths[i];
				return errors[i];
			}
			total += files[i].size();
		}
	}
	return 0;
}

// The bytes of the file at path made the raw image: those mapped, or
// when none are, those read into image.  A file named like one of a set
// that is no stream may be the set's damaged file: the set's other files
// tell.
LoadResult decode_file(const char *path, const char *progname, unsigned threads,
		       std::span<const std::uint8_t> mapped, std::vector<std::uint8_t> &image,
		       DiskDamage &damage)
{
	std::span<const std::uint8_t> bytes = mapped.empty() ? std::span<const std::uint8_t>(image) : mapped;
	std::vector<std::string> set = kryoflux_set_of(path, bytes);
	bool named_is_stream = !set.empty();
	if (!named_is_stream)
		set = kryoflux_set_paths(path);
	std::vector<std::vector<std::uint8_t>> files;
	std::string failed;
	RunEach run_each = run_each_on_threads(std::min(threads, most_decode_threads()));
	if (!set.empty()) {
		if (!mapped.empty())
			image.assign(mapped.begin(), mapped.end());
		mapped = {};
		if (int set_error = read_set(set, path, std::move(image), run_each, files, failed);
		    set_error != 0) {
			image.clear();
			print_diagnostic(progname, failed.c_str(), open_failure(set_error));
			return IMAGE_REFUSED;
		}
		if (!named_is_stream && !kryoflux_set_holds_stream(files)) {
			image = std::move(files[named_file_index(set, path)]);
			set.clear();
		}
	}
	Result<DecodedImage> decoded = !set.empty()     ? decode_kryoflux_set(std::move(files), run_each)
				       : mapped.empty() ? decode_image_file(std::move(image), run_each)
							: decode_image_file(mapped, run_each);
	if (!decoded.ok()) {
		image.clear();
		print_diagnostic(progname, path, decoded.reason());
		return IMAGE_REFUSED;
	}
	image = std::move(decoded.value().image);
	damage = std::move(decoded.value().damage);
	return IMAGE_LOADED;
}

// Of a mapped file, what a read would have taken: as much as its kind can
// use.
std::span<const std::uint8_t> wanted(std::span<const std::uint8_t> file)
{
	return file.first(std::min(file.size(), image_file_limit(image_format_of(file).kind)));
}

// What is said should another program cut the mapped file short.
std::string fault_line(const char *progname, const char *path)
{
	bool terminal = is_terminal(stderr);
	return diagnostic_line(progname, shown_name(path, terminal), shown_name(CUT_SHORT, terminal)) + '\n';
}

} // namespace

LoadResult read_image(const ImageReader &reader, const char *path, const char *progname, unsigned threads,
		      std::vector<std::uint8_t> &image, DiskDamage &damage)
{
	damage.clear();
	image.clear();
	// The first bytes tell the kind of file, and so how much of it is
	// wanted.  The buffer then gets room for that at once: one that grew
	// would for a moment hold a large flux file and much of it again.  A
	// stream that cannot tell its size gets room for the most it may
	// hold, which costs memory only where it is filled.
	int error = read_up_to(reader, IMAGE_KIND_BYTES, image);
	std::size_t limit = image_file_limit(image_format_of(image).kind);
	if (error == 0 && image.size() == IMAGE_KIND_BYTES) {
		std::size_t room = reader.size != 0 ? std::min(limit, reader.size + 1) : limit;
		image.reserve(std::max(room, image.size()));
		error = read_up_to(reader, limit, image);
	}
	if (error != 0) {
		image.clear();
		print_diagnostic(progname, path, std::strerror(error));
		return IMAGE_REFUSED;
	}
	return decode_file(path, progname, threads, {}, image, damage);
}

LoadResult load_image(const char *path, const char *progname, unsigned threads,
		      std::vector<std::uint8_t> &image, DiskDamage &damage)
{
	damage.clear();
	image.clear();
	UniqueFile in(std::fopen(path, "rb"));
	if (!in)
		return IMAGE_UNREADABLE;
	ImageReader reader{read_stream, in.get(), bytes_left(in.get())};
	if (reader.size >= MAP_FROM_BYTES) {
		MappedFile mapped = map_file(in.get(), reader.size, fault_line(progname, path));
		if (!mapped.bytes.empty())
			return decode_file(path, progname, threads, wanted(mapped.bytes), image, damage);
	}
	return read_image(reader, path, progname, threads, image, damage);
}
