// The program's one-line diagnostics on standard error.
#pragma once

#include <string>
#include <string_view>

// Flushes standard output.  Returns 0, or the errno value of the first
// flush in the process that failed: once a write has failed, the C
// library drops what it could not write, and a later flush may succeed
// with the stream's error flag set and errno telling of something else.
int flush_standard_output();

// Writes the one-line diagnostic "progname: name: reason" to standard
// error, the name and the reason (which may hold a tone's file name)
// shown as above.  Standard output is flushed first, so
// that the line follows the progress line it is about.
void print_diagnostic(const char *progname, std::string_view name, std::string_view reason);

// While a thread has a capture, its diagnostics are appended to it,
// without the flush, instead of written: a library run reads many disks
// side by side and writes what each said in the disks' order.  nullptr
// writes them again.
void capture_diagnostics(std::string *capture);
