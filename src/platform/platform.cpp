// The platform interface: the Windows side first, then the POSIX side
// (Linux, macOS and the BSDs).  Nothing else in the program asks which
// system it is built for.
#include "platform/platform.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The guarded file's name, copied before the file exists, so that the
// interrupt handler only reads memory that is ready and calls one
// function that removes a file.  A lock-free atomic may be read there.
char guarded_path[GUARDED_PATH_BYTES + 1];
std::atomic<bool> guard_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Arms the guard for the name; false when it is too long to be held.
bool arm_guard(const char *path)
{
	std::size_t length = std::strlen(path);
	if (length > GUARDED_PATH_BYTES)
		return false;
	std::memcpy(guarded_path, path, length + 1);
	guard_armed = true;
	return true;
}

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

void forget_guarded_file()
{
	guard_armed = false;
}

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <string>

namespace {

constexpr std::string_view PROGRAM_SUFFIX = ".exe";
constexpr int FILE_INDEX_HIGH_SHIFT = 32;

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

// Runs on a thread of its own while the program goes on.  The guarded
// file is open with FILE_SHARE_DELETE, so it can be deleted while open:
// it goes when the process ends and its handle is closed.  FALSE passes
// the event on to the system's handler, which ends the process as before.
BOOL WINAPI on_console_stop(DWORD event)
{
	if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) && guard_armed)
		DeleteFileA(guarded_path);
	return FALSE;
}

// The file names of the C library calls are in the ANSI code page, which
// the manifest makes UTF-8; the wide calls get the same names.
std::wstring wide_name(const char *path)
{
	int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
	if (n <= 0)
		return std::wstring();
	std::wstring w(static_cast<std::size_t>(n), L'\0');
	MultiByteToWideChar(CP_ACP, 0, path, -1, w.data(), n);
	w.pop_back(); // the terminating zero
	return w;
}

int errno_of(DWORD error)
{
	switch (error) {
	case ERROR_FILE_EXISTS:
	case ERROR_ALREADY_EXISTS:
		return EEXIST;
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
		return ENOENT;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
		return EACCES;
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_NOT_SAME_DEVICE:
	case ERROR_NOT_SUPPORTED:
	case ERROR_INVALID_FUNCTION:
		return MOVE_UNSUPPORTED;
	default:
		return EIO;
	}
}

// A name that -X replaces must not be a directory; a link to one is
// itself removed, as a directory.
int clear_for_replacing(const std::wstring &final, DWORD attributes)
{
	if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
		return 0;
	if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
		return EISDIR;
	return RemoveDirectoryW(final.c_str()) ? 0 : errno_of(GetLastError());
}

} // namespace

void prepare_process()
{
	// Text mode would turn every "\n" of the listing, the progress lines
	// and the diagnostics into "\r\n"; they are the same bytes as elsewhere.
	_setmode(_fileno(stdout), _O_BINARY);
	_setmode(_fileno(stderr), _O_BINARY);
	SetConsoleCtrlHandler(on_console_stop, TRUE);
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

unsigned long process_id()
{
	return GetCurrentProcessId();
}

// CREATE_NEW fails on any existing entry.  FILE_SHARE_DELETE lets the
// console handler delete the file while it is open.
std::FILE *create_guarded_file(const char *path)
{
	if (!arm_guard(path)) {
		errno = ENAMETOOLONG;
		return nullptr;
	}
	HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
			       FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		forget_guarded_file();
		int err = errno_of(GetLastError());
		errno = err == MOVE_UNSUPPORTED ? EIO : err;
		return nullptr;
	}
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
	if (fd < 0) {
		CloseHandle(h);
	} else if (std::FILE *f = _fdopen(fd, "wb")) {
		return f;
	} else {
		_close(fd);
	}
	DeleteFileA(path);
	forget_guarded_file();
	errno = EMFILE;
	return nullptr;
}

// MoveFileExW refuses to replace a read-only file, as DeleteFile does; the
// flag is cleared for the move and set again when the move fails.
int move_into_place(const char *from, const char *final, bool replace)
{
	std::wstring source = wide_name(from);
	std::wstring target = wide_name(final);
	DWORD attributes = replace ? GetFileAttributesW(target.c_str()) : INVALID_FILE_ATTRIBUTES;
	bool read_only = false;
	if (attributes != INVALID_FILE_ATTRIBUTES) {
		if (int err = clear_for_replacing(target, attributes); err != 0)
			return err;
		read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
		if (read_only)
			SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
	}
	if (MoveFileExW(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
		return 0;
	DWORD error = GetLastError();
	if (read_only)
		SetFileAttributesW(target.c_str(), attributes);
	return errno_of(error);
}

// The handle reaches the entry itself: a link is not followed, and a
// directory opens only with backup semantics.
bool path_identity(const char *path, FileIdentity &id)
{
	HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
			       nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	bool known = GetFileInformationByHandle(h, &info) != 0;
	CloseHandle(h);
	if (known)
		id = FileIdentity{info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh)
									     << FILE_INDEX_HIGH_SHIFT |
								     info.nFileIndexLow};
	return known;
}

#else

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stop_signals()
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : STOP_SIGNALS)
		sigaddset(&set, sig);
	return set;
}

// Only async-signal-safe calls.  The signal stays blocked while this
// runs, so raising it again with the default action in place ends the
// process by it once the handler returns: the caller sees the status it
// would have seen without the handler (130 for Ctrl-C in a shell).
extern "C" void on_stop_signal(int sig)
{
	if (guard_armed)
		unlink(guarded_path);
	std::signal(sig, SIG_DFL);
	raise(sig);
}

// A signal that the parent ignores (nohup's SIGHUP, SIGINT of a job that
// a shell script put in the background) stays ignored.
void catch_stop_signals()
{
	struct sigaction handler = {};
	handler.sa_handler = on_stop_signal;
	handler.sa_mask = stop_signals();
	for (int sig : STOP_SIGNALS) {
		struct sigaction old = {};
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
			sigaction(sig, &handler, nullptr);
	}
}

// Errors that say the file system has no such operation, not that this
// one failed.
bool unsupported(int err)
{
	return err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV;
}

// Links the new name to the file, then drops the old one: link never
// replaces an entry.  EPERM from link is a file system without hard links
// (FAT, say).
int link_into_place(const char *from, const char *final)
{
	if (link(from, final) != 0)
		return errno == EPERM || unsupported(errno) ? MOVE_UNSUPPORTED : errno;
	unlink(from);
	return 0;
}

} // namespace

void prepare_process()
{
	// A write past the shell's file-size limit then fails with EFBIG, and
	// the export removes the partial file, instead of the process being
	// killed mid-write with the partial file left behind.
	std::signal(SIGXFSZ, SIG_IGN);
	std::signal(SIGPIPE, SIG_IGN);
	catch_stop_signals();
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

unsigned long process_id()
{
	return static_cast<unsigned long>(getpid());
}

// The stop signals wait while the file is created and its name armed, so
// that no interrupt falls between the two.
std::FILE *create_guarded_file(const char *path)
{
	sigset_t stops = stop_signals();
	sigset_t old;
	sigprocmask(SIG_BLOCK, &stops, &old);
	std::FILE *f = nullptr;
	if (!arm_guard(path))
		errno = ENAMETOOLONG;
	else if ((f = create_new_file(path)) == nullptr)
		forget_guarded_file();
	int err = errno;
	sigprocmask(SIG_SETMASK, &old, nullptr);
	errno = err;
	return f;
}

// Linux says so in one call where the file system knows the flag (EINVAL
// where it does not); elsewhere a hard link does the same.
int move_into_place(const char *from, const char *final, bool replace)
{
	if (replace) {
		if (std::rename(from, final) == 0)
			return 0;
		return unsupported(errno) ? MOVE_UNSUPPORTED : errno;
	}
#if defined(__linux__) && defined(RENAME_NOREPLACE)
	if (renameat2(AT_FDCWD, from, AT_FDCWD, final, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno != EINVAL && !unsupported(errno))
		return errno;
#endif
	return link_into_place(from, final);
}

bool path_identity(const char *path, FileIdentity &id)
{
	struct stat st;
	if (lstat(path, &st) != 0)
		return false;
	id = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
	return true;
}

#endif
