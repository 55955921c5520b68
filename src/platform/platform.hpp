// What differs between the systems tonerip runs on.  Each system has a
// whole file of its own behind this header (platform_posix.cpp for Linux,
// macOS and the BSDs, platform_windows.cpp for Windows), chosen by the
// build; the rest of the program calls these and never asks which system
// it is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Sets the process up to behave alike everywhere; called first in main.
// Every signal that would end the process and that a user or the system
// sends to stop a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF; on Windows Ctrl-C, Ctrl-Break
// and the console closing) removes the guarded file, if there is one, and
// then ends the process as it would have ended without tonerip's help.  A
// signal that the parent ignored stays ignored.  SIGPIPE is ignored, so
// that a closed standard output is a write error like any other, and so
// is SIGXFSZ, so that a write past the file-size limit is one too.
void prepare_process();

// Whether the stream is a terminal rather than a pipe or a file.
bool is_terminal(std::FILE *stream);

// The name the program was invoked by, for diagnostics: the last path
// component of argv[0].  Windows takes a backslash as a separator too and
// drops the ".exe" of the program file, in any case.
std::string_view invocation_base_name(std::string_view argv0);

// Whether file names must also keep to the rules of Windows (no device
// names, none of the characters it forbids).
bool windows_file_names();

// Whether anything exists under the name: a file, a directory, or a
// symbolic link, even one that points nowhere.
bool path_taken(const char *path);

// A new file opened for binary writing; nullptr, with errno set, when the
// name exists in any form.  Never follows a link.
std::FILE *create_new_file(const char *path);

// Removes the entry of that name so that a new file can take it; a link
// goes, not what it points to, and a read-only file goes like any other.
// Returns 0 (also when there was nothing to remove), EISDIR for a
// directory, or another errno value.
int remove_entry(const char *path);

// What open_plain_file says of a name that reaches no plain file but a
// FIFO, a device or a socket, any of which a read could wait on for ever.
inline constexpr int NOT_A_PLAIN_FILE = -2;

// Opens the file of that name for binary reading when it is a plain file,
// and never waits doing so.  Returns the stream, or nullptr with error set
// to an errno value (EISDIR for a directory) or NOT_A_PLAIN_FILE; a FIFO,
// a device or a socket is never opened for reading.
std::FILE *open_plain_file(const char *path, int &error);

// The process's id, which no other running process has.
unsigned long process_id();

// A new file opened for binary writing, as create_new_file, that is the
// guarded file until forget_guarded_file: a stopping signal removes it.
// Its name is copied for that beforehand, and is at most
// GUARDED_PATH_BYTES long; one file is guarded at a time.
inline constexpr std::size_t GUARDED_PATH_BYTES = 255;
std::FILE *create_guarded_file(const char *path);
void forget_guarded_file();

// The result of move_into_place where the file system can neither link
// nor rename files.
inline constexpr int MOVE_UNSUPPORTED = -1;

// Whether move_into_place may replace an entry that has the final name.
enum class Replace : bool { NEVER = false, FILES_AND_LINKS = true };

// Moves the closed file at the name from to the name final, in the same
// folder and in one step, so that final never holds a part of the file.
// With Replace::NEVER an entry of the name final is never replaced
// (EEXIST).  With Replace::FILES_AND_LINKS a file or a link of that name
// is replaced, and the name holds the old file or the new one at every
// moment, never neither.  Returns 0, MOVE_UNSUPPORTED, EISDIR when final
// is a directory, or another errno value.
int move_into_place(const char *from, const char *final, Replace replace);

// What tells one file from another whatever name reaches it: the device
// and inode number, on Windows the volume serial number and file index.
// Two names of one file (a case-folded spelling, an 8.3 alias, a hard
// link) have one identity.
struct FileIdentity {
	std::uint64_t volume;
	std::uint64_t file;
	bool operator==(const FileIdentity &) const = default;
};

// Whose identity path_identity gives when the name is a symbolic link.
enum class Links : bool {
	OWN = false,     // the link's own: the entry that a new file would replace
	FOLLOWED = true, // what it points to: the file that reading the name reads
};

// The identity of what the name reaches; false when nothing has the name
// (or, with Links::FOLLOWED, when a link points nowhere).
bool path_identity(const char *path, Links links, FileIdentity &id);

// Whether the folder of the path lists the entry that the path's last
// component reaches under another spelling, one that differs from it
// only in the case of ASCII letters: a folder that ignores case found
// the entry by a name it does not keep.  Then respelled is the path with
// the kept spelling in its last component.
bool listed_otherwise(const char *path, std::string &respelled);

// The last component of a path, by the system's separators ("/", and on
// Windows also "\\"); a trailing separator is ignored.
std::string_view path_base_name(std::string_view path);

// The path of name inside folder, joined by the system's separator unless
// folder ends in one already.
std::string joined_path(std::string_view folder, std::string_view name);

// Whether the path names a folder, or a link to one.
bool is_folder(const char *path);

// One entry of a folder that a walk goes into (is_folder) or reads: a
// folder, a file, or a link to a file.  Links to folders are not walked,
// so that no walk goes round in a circle; pipes, devices and sockets are
// left out, as nothing there is a disk image to read.
struct FolderEntry {
	std::string name;
	bool is_folder;
};

// The entries of the folder at path, "." and ".." left out, in the order
// the system gives them.  Returns 0, or an errno value.
int list_folder(const char *path, std::vector<FolderEntry> &entries);

// Creates the folder; EEXIST when anything has the name.  Returns 0, or
// an errno value.
int make_folder(const char *path);

// Removes the empty folder.  Returns 0, or an errno value.
int remove_folder(const char *path);

// Renames the folder from to final unless anything has the name final
// (EEXIST), in one step where the file system allows.  Returns 0, or an
// errno value.
int move_folder_into_place(const char *from, const char *final);

// The bytes of a file mapped read-only into memory, which the system
// brings in from its cache as they are read instead of copying them all
// into a buffer first; unmapped when the owner goes away.  Empty when the
// file could not be mapped.  One file is mapped at a time.
struct MappedFile {
	std::span<const std::uint8_t> bytes;
	MappedFile() = default;
	explicit MappedFile(std::span<const std::uint8_t> mapped) : bytes(mapped) {}
	MappedFile(MappedFile &&other) noexcept : bytes(other.bytes) { other.bytes = {}; }
	MappedFile &operator=(MappedFile &&) = delete;
	~MappedFile();
};

// The longest fault_line that map_file takes.
inline constexpr std::size_t MAPPED_FAULT_LINE_BYTES = 1023;

// Maps the first size bytes of the open file read-only; an empty
// MappedFile when it cannot (a size of 0, another file mapped already, a
// fault_line too long, or the system's refusal), and then the file is
// read as any other.  Should another program cut the file short while it
// is mapped, a read past its new end cannot return an error as read()
// would: POSIX raises SIGBUS.  The process then writes fault_line to
// standard error and ends with status 1 rather than crash.  Windows
// refuses to cut a mapped file, so the case never arises there.
MappedFile map_file(std::FILE *file, std::size_t size, std::string_view fault_line);
