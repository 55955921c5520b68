// Well-formed UTF-8, as names from a disk are checked against it before
// they reach a terminal or a Windows file name.
#pragma once

#include <cstddef>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence that text begins
// with, or 0 when its first byte begins none: a stray continuation byte,
// a lead byte that cannot start a sequence, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut short.
std::size_t utf8_sequence_length(std::string_view text);

// Whether the sequence of that length at the start of text is one of the
// C1 control characters U+0080 to U+009F, which terminals act on as on
// ESC and a second byte (U+009B is CSI).
bool is_utf8_c1_control(std::string_view text, std::size_t length);

// Whether all of text is well-formed UTF-8 and some of it lies beyond
// ASCII: a name that a ZIP archive marks as UTF-8.
bool is_utf8_beyond_ascii(std::string_view text);
