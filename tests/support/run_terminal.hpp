// Running the real binary with its standard output and error on
// pseudo-terminals, as when a user runs it in a terminal window.
#pragma once

#include "run_binary.hpp"

#include <string>
#include <vector>

// As run_program, but standard output and standard error are each the
// far side of a pseudo-terminal of their own, in raw mode so that the
// bytes arrive as written.
RunResult run_on_terminal(const std::string &binary, const std::vector<std::string> &args,
			  const std::string &cwd);
