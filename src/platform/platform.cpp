// The platform interface: the Windows side first, then the POSIX side
// (Linux, macOS and the BSDs).  Nothing else in the program asks which
// system it is built for.
#include "platform/platform.hpp"

#include <cerrno>

namespace {

// A path component ends at one of these.
#ifdef _WIN32
constexpr std::string_view PATH_SEPARATORS = "/\\";
#else
constexpr std::string_view PATH_SEPARATORS = "/";
#endif

std::string_view last_component(std::string_view path)
{
	std::size_t cut = path.find_last_of(PATH_SEPARATORS);
	return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

constexpr std::string_view PROGRAM_SUFFIX = ".exe";

bool ends_with_program_suffix(std::string_view name)
{
	if (name.size() <= PROGRAM_SUFFIX.size())
		return false;
	std::string_view tail = name.substr(name.size() - PROGRAM_SUFFIX.size());
	for (std::size_t i = 0; i < tail.size(); i++) {
		char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
		if (c != PROGRAM_SUFFIX[i])
			return false;
	}
	return true;
}

} // namespace

void prepare_process()
{
	// Text mode would turn every "\n" of the listing, the progress lines
	// and the diagnostics into "\r\n"; they are the same bytes as elsewhere.
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
}

bool is_terminal(std::FILE *stream)
{
	// _isatty says yes to any character device, NUL included; only a
	// console has a console mode.
	HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
	DWORD mode = 0;
	return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::string_view invocation_base_name(std::string_view argv0)
{
	std::string_view name = last_component(argv0);
	if (ends_with_program_suffix(name))
		name.remove_suffix(PROGRAM_SUFFIX.size());
	return name;
}

bool windows_file_names()
{
	return true;
}

// The attributes of a link are its own, not those of what it points to.
bool path_taken(const char *path)
{
	return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The C runtime's fopen ignores the "x" of "wbx", and without _O_BINARY
// every 0x0A byte written would gain a 0x0D.  _O_EXCL is CREATE_NEW,
// which fails on any existing entry, a link included.
std::FILE *create_new_file(const char *path)
{
	int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
	if (fd < 0)
		return nullptr;
	std::FILE *f = _fdopen(fd, "wb");
	if (f == nullptr) {
		int err = errno;
		_close(fd);
		errno = err;
	}
	return f;
}

int remove_entry(const char *path)
{
	DWORD attributes = GetFileAttributesA(path);
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return 0;
	if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
		// A link to a directory is itself removed as a directory.
		if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
			return EISDIR;
		return _rmdir(path) != 0 ? errno : 0;
	}
	// Windows refuses to delete a read-only file; POSIX asks only for a
	// writable directory, and the result is the same here.
	if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
		SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
	if (_unlink(path) != 0 && errno != ENOENT)
		return errno;
	return 0;
}

#else

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

void prepare_process()
{
	// A write past the shell's file-size limit then fails with EFBIG, and
	// the export removes the partial file, instead of the process being
	// killed mid-write with the partial file left behind.
	std::signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(std::FILE *stream)
{
	return isatty(fileno(stream)) != 0;
}

std::string_view invocation_base_name(std::string_view argv0)
{
	return last_component(argv0);
}

bool windows_file_names()
{
	return false;
}

bool path_taken(const char *path)
{
	struct stat st;
	return lstat(path, &st) == 0;
}

std::FILE *create_new_file(const char *path)
{
	return std::fopen(path, "wbx");
}

int remove_entry(const char *path)
{
	// Linux says EISDIR for a directory, macOS and the BSDs EPERM.
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
		return EISDIR;
	if (unlink(path) != 0 && errno != ENOENT)
		return errno;
	return 0;
}

#endif
