// Temporary files and their move into place.  The temporary name begins
// with a dot, so ls leaves it out, and ends in ".tmp", which no tone's
// ".wav" name can; the process id keeps two runs in one folder apart.
#include "cli/output_file.hpp"

#include "cli/stdio_file.hpp"

#include <atomic>
#include <cerrno>

namespace {

constexpr const char *TEMPORARY_PREFIX = ".tonerip-";
constexpr const char *TEMPORARY_SUFFIX = ".tmp";
// Names left by an earlier run of the same process id are passed over;
// so many of them would mean something else is wrong.
constexpr int TEMPORARY_ATTEMPTS = 100;
constexpr std::size_t COPY_BLOCK_BYTES = 65536;

// Counts the temporary names of the process, of every thread.
std::atomic<int> temporaries_made{0};

std::string temporary_name(int n)
{
	return TEMPORARY_PREFIX + std::to_string(process_id()) + "-" + std::to_string(n) + TEMPORARY_SUFFIX;
}

int copy_stream(std::FILE *from, std::FILE *to)
{
	char block[COPY_BLOCK_BYTES];
	std::size_t got;
	while ((got = std::fread(block, 1, sizeof block, from)) > 0)
		if (std::fwrite(block, 1, got, to) != got)
			return errno_or_eio();
	return std::ferror(from) != 0 ? errno_or_eio() : 0;
}

// The fallback for file systems that can neither link nor rename: the
// file written straight under its name, as a plain export would.  An
// interrupt can cut such a file short, and with no step that swaps two
// files, a replacement that fails after the old file went cannot bring
// it back; the old file goes only once the new bytes are at hand.
int copy_into_place(const std::string &from, const std::string &name, Replace replace)
{
	UniqueFile in(std::fopen(from.c_str(), "rb"));
	if (!in)
		return errno_or_eio();
	if (replace == Replace::FILES_AND_LINKS)
		if (int err = remove_entry(name.c_str()); err != 0)
			return err;
	UniqueFile out(create_new_file(name.c_str()));
	if (!out)
		return errno_or_eio();
	errno = 0;
	int err = copy_stream(in.get(), out.get());
	if (std::fclose(out.release()) != 0 && err == 0)
		err = errno_or_eio();
	if (err != 0)
		std::remove(name.c_str());
	return err;
}

} // namespace

int open_output(OutputFile &out)
{
	return open_output(out, nullptr);
}

int open_output(OutputFile &out, const char *folder)
{
	for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; attempt++) {
		out.temporary_name = temporary_name(temporaries_made++);
		out.guarded = folder == nullptr;
		if (out.guarded) {
			out.stream = create_guarded_file(out.temporary_name.c_str());
		} else {
			out.temporary_name = joined_path(folder, out.temporary_name);
			out.stream = create_new_file(out.temporary_name.c_str());
		}
		if (out.stream != nullptr)
			return 0;
		if (errno != EEXIST)
			return errno_or_eio();
	}
	return EEXIST;
}

int make_temporary_folder(const std::string &folder, std::string &path)
{
	for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; attempt++) {
		path = joined_path(folder, temporary_name(temporaries_made++));
		int err = make_folder(path.c_str());
		if (err != EEXIST)
			return err;
	}
	return EEXIST;
}

int finish_output(OutputFile &out, int err, const std::string &name, Replace replace, MoveIntoPlace move)
{
	errno = 0;
	if (std::fclose(out.stream) != 0 && err == 0)
		err = errno_or_eio();
	out.stream = nullptr;
	if (err == 0)
		err = move(out.temporary_name.c_str(), name.c_str(), replace);
	if (err == MOVE_UNSUPPORTED) {
		err = copy_into_place(out.temporary_name, name, replace);
		std::remove(out.temporary_name.c_str());
	} else if (err != 0) {
		std::remove(out.temporary_name.c_str());
	}
	if (out.guarded)
		forget_guarded_file();
	return err;
}
