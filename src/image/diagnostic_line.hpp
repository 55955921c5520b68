// The one-line diagnostic of the program, as the command line writes it
// to standard error and the web page shows it.
#pragma once

#include <string>
#include <string_view>

// The program's name as its messages begin with it, where they are
// written for another program to show or keep: the page, a report.
inline constexpr std::string_view PROGRAM_NAME = "tonerip";

// "progname: name: reason", without a line feed; name as the caller
// shows it.
std::string diagnostic_line(std::string_view progname, std::string_view name, std::string_view reason);
