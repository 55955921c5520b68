// The process runner on Windows: CreateProcessW with standard output and
// error in temporary files, the arguments quoted so that the C runtime's
// parser gives the program exactly these strings.
#include "run_binary.hpp"

#include <memory>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The longest command line CreateProcess takes, in UTF-16 units.
constexpr std::size_t COMMAND_LINE_LIMIT = 32766;

// Called once to count the UTF-16 units and once to fill the string. With flags 0, malformed UTF-8
// is replaced rather than refused, so is_utf8 has to be asked beforehand where the exact bytes
// matter.
std::wstring widen(const std::string &s)
{
	// MultiByteToWideChar treats a length of zero as an error, so the empty string never reaches
	// it.
	if (s.empty())
		return std::wstring();
	int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
	std::wstring w(static_cast<std::size_t>(n), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
	return w;
}

bool is_utf8(const std::string &s)
{
	return s.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(),
						static_cast<int>(s.size()), nullptr, 0) > 0;
}

// As it is when nothing in it needs quotes, else in double quotes: there
// a quote gets a backslash, and backslashes are doubled where a quote,
// escaped or closing, follows them.
void append_quoted(std::wstring &line, const std::wstring &arg)
{
	// An empty argument needs quotes too, or it would vanish between two blanks. Backslashes alone
	// need none: a\b goes through unchanged.
	if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
		line += arg;
		return;
	}
	std::size_t backslashes = 0;
	line += L'"';
	for (wchar_t c : arg) {
		if (c == L'\\') {
			backslashes++;
			continue;
		}
		// The pending run of backslashes is written only once the character after it is known. In
		// a\"b one backslash precedes the quote, so 2 * 1 + 1 = 3 are written, then the quote;
		// before an ordinary character the run stays as it was.
		line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
		backslashes = 0;
		line += c;
	}
	line.append(2 * backslashes, L'\\');
	line += L'"';
}

std::wstring command_line(const std::string &argv0, const std::vector<std::string> &args)
{
	std::wstring line;
	append_quoted(line, widen(argv0));
	for (const std::string &a : args) {
		line += L' ';
		append_quoted(line, widen(a));
	}
	return line;
}

// A temporary file that the child inherits as its output and that goes
// away when the last handle to it is closed.
HANDLE capture_file()
{
	wchar_t dir[MAX_PATH + 1];
	wchar_t name[MAX_PATH + 1];
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	// With a unique number of 0, GetTempFileNameW creates the file to reserve the name, hence
	// CREATE_ALWAYS below rather than CREATE_NEW.
	if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"trp", 0, name) == 0)
		return INVALID_HANDLE_VALUE;
	return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
			   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
			   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string slurp(HANDLE h)
{
	std::string s;
	char buf[4096];
	DWORD got = 0;
	// The child wrote through an inherited copy of this handle, which shares its file position, so
	// that now stands at the end of the output.
	SetFilePointer(h, 0, nullptr, FILE_BEGIN);
	while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
		s.append(buf, got);
	return s;
}

struct HandleCloser {
	void operator()(HANDLE h) const
	{
		// unique_ptr skips the deleter for null only; INVALID_HANDLE_VALUE is not null and would
		// get here.
		if (h != INVALID_HANDLE_VALUE && h != nullptr)
			CloseHandle(h);
	}
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

// The output goes to files, not pipes, so the child can't block on a full pipe while nobody reads,
// and waiting first and reading afterwards is enough.
RunResult run_program(const std::string &binary, const std::vector<std::string> &args,
		      const RunOptions &options)
{
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	// A program that reads its standard input finds the end of file at once.
	UniqueHandle in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
				    OPEN_EXISTING, 0, nullptr));
	UniqueHandle out(capture_file());
	UniqueHandle err(capture_file());

	STARTUPINFOW startup{};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = in.get();
	startup.hStdOutput = out.get();
	startup.hStdError = err.get();
	// The program started is always binary; argv0 changes only the first word it sees.
	// CreateProcessW may write to the command line, so it gets a mutable buffer.
	std::wstring line = command_line(options.argv0.empty() ? binary : options.argv0, args);
	std::wstring application = widen(binary);
	std::wstring cwd = widen(options.cwd);
	PROCESS_INFORMATION process{};
	if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(),
			    &startup, &process))
		return RunResult{"", "CreateProcess failed\n", 127};
	UniqueHandle thread(process.hThread);
	UniqueHandle child(process.hProcess);
	WaitForSingleObject(child.get(), INFINITE);
	DWORD code = 0;
	GetExitCodeProcess(child.get(), &code);
	// An exit code above INT_MAX turns negative: 0xC0000005, an access violation, becomes
	// -1073741819.
	return RunResult{slurp(out.get()), slurp(err.get()), static_cast<int>(code)};
}

RunResult run_shell(const std::string &, const RunOptions &)
{
	return RunResult{"", "no /bin/sh on Windows\n", 127};
}

std::string program_command(const std::string &binary)
{
	return binary;
}

std::vector<std::string> program_words(const std::string &binary)
{
	return {binary};
}

const char *missing(Facility facility)
{
	switch (facility) {
	case Facility::FILE_SIZE_LIMIT:
		return "Windows has no file-size limit for a process";
	case Facility::SYMBOLIC_LINKS:
		return "on Windows only administrators, or developer mode, can make symbolic links";
	case Facility::FULL_DEVICE:
		return "Windows has no /dev/full (and no /bin/sh)";
	case Facility::REMOVABLE_CWD:
		return "Windows cannot remove a process's current directory (and has no /bin/sh)";
	case Facility::DIRECTORY_AS_FILE:
		return "Windows cannot open a directory as a file: there -l . ends with status 2";
	case Facility::SPECIAL_FILES:
		return "Windows has no FIFOs to make with mkfifo, no /dev (and no /bin/sh)";
	case Facility::MAPPED_FAULTS:
		return nullptr; // Windows refuses to cut a mapped file short
	}
	return nullptr;
}

// Without FILE_SHARE_DELETE nobody else may delete or replace the file.
HeldOpen::HeldOpen(const std::string &path)
{
	HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
			       FILE_ATTRIBUTE_NORMAL, nullptr);
	// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; held tells the destructor
	// whether there is anything to close.
	held = h != INVALID_HANDLE_VALUE;
	handle = held ? h : nullptr;
}

HeldOpen::~HeldOpen()
{
	if (held)
		CloseHandle(handle);
}

std::string short_name(const std::string &path)
{
	std::wstring wide = widen(path);
	wchar_t got[MAX_PATH];
	DWORD n = GetShortPathNameW(wide.c_str(), got, MAX_PATH);
	// On success n leaves out the terminator; when the buffer is too small it is the size needed,
	// so n >= MAX_PATH means got holds no result.
	if (n == 0 || n >= MAX_PATH)
		return std::string();
	std::wstring name(got, n);
	// Without a separator, npos + 1 wraps to 0 and the whole name stays.
	name = name.substr(name.find_last_of(L"\\/") + 1);
	int bytes = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0,
					nullptr, nullptr);
	std::string utf8(static_cast<std::size_t>(bytes), '\0');
	WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(), bytes,
			    nullptr, nullptr);
	return utf8;
}

// Gives the reason the arguments can't be passed, or null. UTF-8 is checked first, since widen
// would silently alter bad bytes.
const char *unpassable(const std::vector<std::string> &args)
{
	for (const std::string &a : args)
		if (!is_utf8(a))
			return "Windows passes arguments as UTF-16: bytes that are no UTF-8 cannot reach the "
			       "program";
	// The program's path, whatever it is, fits in MAX_PATH.
	if (MAX_PATH + command_line("", args).size() > COMMAND_LINE_LIMIT)
		return "a Windows command line holds at most 32767 characters";
	// The line measured includes two quotes for the empty argv0; at 32506 units it still passes,
	// as 260 + 32506 = 32766.
	return nullptr;
}
