// The platform interface on Linux, macOS and the BSDs: POSIX calls, and
// one function that Linux does in a call of its own (posix_rename.hpp).
#include "image/ascii_case.hpp"
#include "platform/guarded_name.hpp"
#include "platform/platform.hpp"
#include "platform/posix_rename.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signals whose default action ends the process and that are sent to
// stop a run: by a terminal (Ctrl-C, Ctrl-\, a closed terminal), by kill
// and by the timers and limits a shell or a script sets (alarm, setitimer,
// ulimit -t).  Each leaves no temporary file behind and then ends the
// process by its default action, a core dump for SIGQUIT and SIGXCPU
// included.  SIGKILL and SIGSTOP cannot be caught; SIGPIPE and SIGXFSZ are
// ignored instead; the signals of a program fault (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS) are left to end it as they do.
constexpr int STOP_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
				SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// A path component ends at a slash.
constexpr char PATH_SEPARATOR = '/';

sigset_t stop_signals()
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : STOP_SIGNALS)
		sigaddset(&set, sig);
	return set;
}

// Only async-signal-safe calls.  Every stop signal stays blocked while
// this runs, so raising this one again with the default action in place
// ends the process by it once the handler returns: the caller sees the
// status it would have seen without the handler (130 for Ctrl-C in a
// shell).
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

// The file that map_file holds mapped, and the line that tells of it
// being cut short under the mapping.  The handler of SIGBUS reads it.
// One file at a time is mapped: a library export reads its disks on
// several threads, and the one that claims the mapping first maps its
// file while the others read theirs.
struct Mapping {
	std::uintptr_t start;
	std::size_t size;
	char fault_line[MAPPED_FAULT_LINE_BYTES];
	std::size_t fault_bytes;
	struct sigaction previous;
	std::atomic<bool> held;    // the fields above describe a mapping
	std::atomic<bool> claimed; // a thread fills them or holds the mapping
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler of SIGBUS reads held");
Mapping mapping = {};

// The status of a run whose mapped file was cut short: that of a failure.
constexpr int MAPPED_FAULT_STATUS = 1;

// A read of the mapped file past the end another program cut it to.  The
// process can no more go on than a read() could return what is gone, but
// it ends with a diagnostic rather than a crash.  No file of the run is
// guarded while an image is read.  A SIGBUS elsewhere is a fault of the
// program, and ends it as it would have.  Only async-signal-safe calls.
extern "C" void on_mapped_fault(int sig, siginfo_t *info, void *)
{
	auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
	if (mapping.held && at - mapping.start < mapping.size) {
		ssize_t written = write(STDERR_FILENO, mapping.fault_line, mapping.fault_bytes);
		static_cast<void>(written);
		_exit(MAPPED_FAULT_STATUS);
	}
	std::signal(sig, SIG_DFL);
	raise(sig);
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
	std::size_t cut = argv0.rfind(PATH_SEPARATOR);
	return cut == std::string_view::npos ? argv0 : argv0.substr(cut + 1);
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

namespace {

// Why a file of that mode cannot be read as a plain file, or 0.
int not_plain(mode_t mode)
{
	if (S_ISDIR(mode))
		return EISDIR;
	return S_ISREG(mode) ? 0 : NOT_A_PLAIN_FILE;
}

} // namespace

// The name is looked at before it is opened, so that a FIFO or a device is
// never opened at all; and opened without waiting (O_NONBLOCK, which a
// plain file's reads ignore) and looked at again, for a file that
// something put in its place between the two.
std::FILE *open_plain_file(const char *path, int &error)
{
	struct stat st;
	if (stat(path, &st) != 0) {
		error = errno;
		return nullptr;
	}
	if ((error = not_plain(st.st_mode)) != 0)
		return nullptr;
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		error = errno;
		return nullptr;
	}
	std::FILE *f = nullptr;
	if (fstat(fd, &st) != 0)
		error = errno;
	else if ((error = not_plain(st.st_mode)) == 0 && (f = fdopen(fd, "rb")) == nullptr)
		error = errno;
	if (f == nullptr)
		close(fd);
	return f;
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

// A rename that never replaces is one call where the system and the file
// system have it; elsewhere a hard link does the same.
int move_into_place(const char *from, const char *final, Replace replace)
{
	if (replace == Replace::FILES_AND_LINKS) {
		if (std::rename(from, final) == 0)
			return 0;
		return unsupported(errno) ? MOVE_UNSUPPORTED : errno;
	}
	int err = rename_without_replacing(from, final);
	if (err != RENAME_WITHOUT_REPLACING_MISSING)
		return err;
	return link_into_place(from, final);
}

// The folder is read to the end: a folder that keeps case may hold the
// very spelling after others that differ from it in case.
bool listed_otherwise(const char *path, std::string &respelled)
{
	std::string_view whole(path);
	std::size_t cut = whole.rfind(PATH_SEPARATOR);
	std::string_view head = cut == std::string_view::npos ? std::string_view() : whole.substr(0, cut + 1);
	std::string_view name = whole.substr(head.size());
	if (name.empty() || name == "." || name == "..")
		return false;
	DIR *folder = opendir(head.empty() ? "." : std::string(head).c_str());
	if (folder == nullptr)
		return false;
	std::string other;
	bool kept = false;
	while (const dirent *e = readdir(folder)) {
		std::string_view entry(e->d_name);
		if (entry == name)
			kept = true;
		else if (other.empty() && same_but_ascii_case(entry, name))
			other = entry;
	}
	closedir(folder);
	if (kept || other.empty())
		return false;
	respelled = std::string(head) + other;
	return true;
}

bool path_identity(const char *path, Links links, FileIdentity &id)
{
	struct stat st;
	if ((links == Links::OWN ? lstat(path, &st) : stat(path, &st)) != 0)
		return false;
	id = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
	return true;
}

std::string_view path_base_name(std::string_view path)
{
	while (path.size() > 1 && path.back() == PATH_SEPARATOR)
		path.remove_suffix(1);
	return invocation_base_name(path);
}

std::string joined_path(std::string_view folder, std::string_view name)
{
	std::string path(folder);
	if (!path.empty() && path.back() != PATH_SEPARATOR)
		path += PATH_SEPARATOR;
	return path += name;
}

bool is_folder(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// What a walk makes of an entry of the folder: 1 a folder, 0 a file, -1
// something left out.  d_type saves a stat where the file system fills it.
int entry_kind(const std::string &folder, const struct dirent &e)
{
	if (e.d_type == DT_DIR)
		return 1;
	if (e.d_type == DT_REG)
		return 0;
	if (e.d_type != DT_UNKNOWN && e.d_type != DT_LNK)
		return -1;
	struct stat st;
	std::string path = joined_path(folder, e.d_name);
	if (lstat(path.c_str(), &st) != 0)
		return -1;
	if (S_ISDIR(st.st_mode))
		return 1;
	if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0)
		return -1;
	return S_ISREG(st.st_mode) ? 0 : -1;
}

} // namespace

int list_folder(const char *path, std::vector<FolderEntry> &entries)
{
	entries.clear();
	DIR *d = opendir(path);
	if (d == nullptr)
		return errno;
	errno = 0;
	while (const struct dirent *e = readdir(d)) {
		std::string_view name = e->d_name;
		if (name == "." || name == "..")
			continue;
		int kind = entry_kind(path, *e);
		if (kind >= 0)
			entries.push_back(FolderEntry{std::string(name), kind == 1});
		errno = 0;
	}
	int err = errno;
	closedir(d);
	return err;
}

int make_folder(const char *path)
{
	return mkdir(path, S_IRWXU | S_IRWXG | S_IRWXO) == 0 ? 0 : errno;
}

int remove_folder(const char *path)
{
	return rmdir(path) == 0 ? 0 : errno;
}

// Where the system cannot rename without replacing, a moment lies between
// the test and the rename, in which a folder made by someone else under
// the name, if empty, would be replaced.
int move_folder_into_place(const char *from, const char *final)
{
	int err = rename_without_replacing(from, final);
	if (err != RENAME_WITHOUT_REPLACING_MISSING)
		return err;
	if (path_taken(final))
		return EEXIST;
	return std::rename(from, final) == 0 ? 0 : errno;
}

MappedFile map_file(std::FILE *file, std::size_t size, std::string_view fault_line)
{
	if (size == 0 || fault_line.size() > MAPPED_FAULT_LINE_BYTES)
		return {};
	bool unclaimed = false;
	if (!mapping.claimed.compare_exchange_strong(unclaimed, true))
		return {};
	void *at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
	if (at == MAP_FAILED) {
		mapping.claimed = false;
		return {};
	}
	// The decoders read a flux file from start to end.
	posix_madvise(at, size, POSIX_MADV_SEQUENTIAL);
	posix_madvise(at, size, POSIX_MADV_WILLNEED);
	mapping.start = reinterpret_cast<std::uintptr_t>(at);
	mapping.size = size;
	mapping.fault_bytes = fault_line.size();
	std::copy(fault_line.begin(), fault_line.end(), mapping.fault_line);
	mapping.held = true;
	struct sigaction handler = {};
	handler.sa_sigaction = on_mapped_fault;
	handler.sa_flags = SA_SIGINFO;
	sigemptyset(&handler.sa_mask);
	sigaction(SIGBUS, &handler, &mapping.previous);
	return MappedFile({static_cast<const std::uint8_t *>(at), size});
}

MappedFile::~MappedFile()
{
	if (bytes.empty())
		return;
	munmap(const_cast<std::uint8_t *>(bytes.data()), bytes.size());
	sigaction(SIGBUS, &mapping.previous, nullptr);
	mapping.held = false;
	mapping.claimed = false;
}
