// The platform interface on Windows: the console, the C runtime's file
// calls with their Windows quirks, and the wide calls where the C runtime
// has none.
#include "image/ascii_case.hpp"
#include "platform/guarded_name.hpp"
#include "platform/platform.hpp"

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// A path component ends at either slash.
constexpr std::string_view PATH_SEPARATORS = "/\\";
constexpr std::string_view PROGRAM_SUFFIX = ".exe";
constexpr int FILE_INDEX_HIGH_SHIFT = 32;

std::string_view last_component(std::string_view path)
{
	std::size_t cut = path.find_last_of(PATH_SEPARATORS);
	return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool ends_with_program_suffix(std::string_view name)
{
	if (name.size() <= PROGRAM_SUFFIX.size())
		return false;
	return same_but_ascii_case(name.substr(name.size() - PROGRAM_SUFFIX.size()), PROGRAM_SUFFIX);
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
	case ERROR_CANT_RESOLVE_FILENAME: // a loop of links
		return ELOOP;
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

// A name the wide calls gave, in the code page of the C library's calls.
std::string narrow_name(const wchar_t *name)
{
	int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
	if (n <= 0)
		return std::string();
	std::string s(static_cast<std::size_t>(n), '\0');
	WideCharToMultiByte(CP_ACP, 0, name, -1, s.data(), n, nullptr, nullptr);
	s.pop_back(); // the terminating zero
	return s;
}

// The errno value of the wide call that failed last.
int failure_errno()
{
	int err = errno_of(GetLastError());
	return err == MOVE_UNSUPPORTED ? EIO : err;
}

bool is_separator(char c)
{
	return PATH_SEPARATORS.find(c) != std::string_view::npos;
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

// A directory opens only with backup semantics, so its attributes tell it
// first.  A named pipe or a device (NUL, CON, COM1) opens without waiting;
// its type then says what it is, before anything is read.
std::FILE *open_plain_file(const char *path, int &error)
{
	DWORD attributes = GetFileAttributesA(path);
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
		error = EISDIR;
		return nullptr;
	}
	HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		int err = errno_of(GetLastError());
		error = err == MOVE_UNSUPPORTED ? EIO : err;
		return nullptr;
	}
	if (GetFileType(h) != FILE_TYPE_DISK) {
		CloseHandle(h);
		error = NOT_A_PLAIN_FILE;
		return nullptr;
	}
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
	if (fd < 0) {
		CloseHandle(h);
		error = EMFILE;
		return nullptr;
	}
	std::FILE *f = _fdopen(fd, "rb");
	if (f == nullptr) {
		error = errno;
		_close(fd);
	}
	return f;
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
int move_into_place(const char *from, const char *final, Replace how)
{
	bool replace = how == Replace::FILES_AND_LINKS;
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

// FindFirstFile gives the name as the folder keeps it.  Its wildcards are
// no part of a file name on Windows.
bool listed_otherwise(const char *path, std::string &respelled)
{
	std::string_view whole(path);
	std::string_view name = last_component(whole);
	if (name.empty() || name == "." || name == ".." || name.find_first_of("*?") != std::string_view::npos)
		return false;
	WIN32_FIND_DATAA found;
	HANDLE h = FindFirstFileA(path, &found);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	FindClose(h);
	std::string_view kept(found.cFileName);
	if (kept == name)
		return false;
	respelled = std::string(whole.substr(0, whole.size() - name.size())) + std::string(kept);
	return true;
}

// A directory opens only with backup semantics; with the reparse point
// flag the handle reaches a link itself, not what it points to.
bool path_identity(const char *path, Links links, FileIdentity &id)
{
	DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::OWN ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
	HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, flags, nullptr);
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

std::string_view path_base_name(std::string_view path)
{
	while (path.size() > 1 && is_separator(path.back()))
		path.remove_suffix(1);
	return last_component(path);
}

std::string joined_path(std::string_view folder, std::string_view name)
{
	std::string path(folder);
	if (!path.empty() && !is_separator(path.back()) && path.back() != ':')
		path += '\\';
	return path += name;
}

bool is_folder(const char *path)
{
	DWORD attributes = GetFileAttributesW(wide_name(path).c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A reparse point (a link or a junction) is a file that is read if it is
// a file, but as a folder it is not walked.  Devices are left out.
int list_folder(const char *path, std::vector<FolderEntry> &entries)
{
	entries.clear();
	WIN32_FIND_DATAW found;
	HANDLE h = FindFirstFileW(wide_name(joined_path(path, "*").c_str()).c_str(), &found);
	if (h == INVALID_HANDLE_VALUE)
		return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : failure_errno();
	do {
		std::wstring_view name = found.cFileName;
		if (name == L"." || name == L"..")
			continue;
		DWORD a = found.dwFileAttributes;
		bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
		if ((folder && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) || (a & FILE_ATTRIBUTE_DEVICE) != 0)
			continue;
		entries.push_back(FolderEntry{narrow_name(found.cFileName), folder});
	} while (FindNextFileW(h, &found));
	DWORD error = GetLastError();
	FindClose(h);
	return error == ERROR_NO_MORE_FILES ? 0 : EIO;
}

int make_folder(const char *path)
{
	if (CreateDirectoryW(wide_name(path).c_str(), nullptr))
		return 0;
	return failure_errno();
}

int remove_folder(const char *path)
{
	if (RemoveDirectoryW(wide_name(path).c_str()))
		return 0;
	return failure_errno();
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces anything.
int move_folder_into_place(const char *from, const char *final)
{
	if (MoveFileExW(wide_name(from).c_str(), wide_name(final).c_str(), 0))
		return 0;
	return failure_errno();
}

// The mapping object goes at once: the view keeps it for as long as it is
// mapped.  Windows refuses to cut a file short that a view maps, so no
// read of the view can fault.
MappedFile map_file(std::FILE *file, std::size_t size, std::string_view)
{
	if (size == 0)
		return {};
	auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
	if (handle == INVALID_HANDLE_VALUE)
		return {};
	HANDLE section = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
	if (section == nullptr)
		return {};
	void *view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, size);
	CloseHandle(section);
	if (view == nullptr)
		return {};
	return MappedFile({static_cast<const std::uint8_t *>(view), size});
}

MappedFile::~MappedFile()
{
	if (!bytes.empty())
		UnmapViewOfFile(bytes.data());
}
