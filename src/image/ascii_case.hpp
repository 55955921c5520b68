// The case rule of folders that ignore case (always on Windows, by default
// on macOS) as tonerip applies it to names: ASCII letters alone, A as a,
// so that the rule is the same on every host and for every byte of a
// disk's names, which need not be UTF-8.
#pragma once

#include <string>
#include <string_view>

// The name with its ASCII capitals made small.
std::string ascii_folded(std::string_view name);

// Whether two names differ at most in the case of ASCII letters.
bool same_but_ascii_case(std::string_view a, std::string_view b);
