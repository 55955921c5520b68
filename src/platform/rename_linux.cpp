// Linux renames without replacing in one call, on the file systems that
// know the flag; the others say EINVAL, some network and FUSE file
// systems ENOSYS or EOPNOTSUPP, and some EXDEV even within one folder.
#include "platform/posix_rename.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

int rename_without_replacing(const char *from, const char *to)
{
	if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
		return 0;
	if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV)
		return RENAME_WITHOUT_REPLACING_MISSING;
	return errno;
}
