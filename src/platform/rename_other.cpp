// The POSIX systems other than Linux: no portable call renames without
// replacing, so the caller links instead.
#include "platform/posix_rename.hpp"

int rename_without_replacing(const char *, const char *)
{
	return RENAME_WITHOUT_REPLACING_MISSING;
}
