// Ownership of C stdio streams.
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
	void operator()(std::FILE *f) const { std::fclose(f); }
};

// A stream that is closed when its owner goes away.  Where the result of
// the close matters (output files), release() it and call fclose yourself.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;
