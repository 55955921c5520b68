// Ownership of C stdio streams.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>

struct FileCloser {
	void operator()(std::FILE *f) const { std::fclose(f); }
};

// A stream that is closed when its owner goes away.  Where the result of
// the close matters (output files), release() it and call fclose yourself.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The errno value of a stdio call that failed: the C standard does not
// ask every such call to set errno, so EIO stands in where none was set.
inline int errno_or_eio()
{
	return errno != 0 ? errno : EIO;
}
