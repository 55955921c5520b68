// The one call that differs between the POSIX systems: a rename that never
// replaces an entry of the new name.  Linux has it (renameat2 with
// RENAME_NOREPLACE, rename_linux.cpp); elsewhere rename_other.cpp says
// that it is missing, and a hard link does the same.
#pragma once

// What rename_without_replacing returns where the system or the file
// system has no such call.
inline constexpr int RENAME_WITHOUT_REPLACING_MISSING = -1;

// Renames from to to unless something has the name to (EEXIST).  Returns
// 0, RENAME_WITHOUT_REPLACING_MISSING, or another errno value.
int rename_without_replacing(const char *from, const char *to);
