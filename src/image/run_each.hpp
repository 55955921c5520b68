// Work that may be shared out among threads.  The core starts none: a
// shell that has threads hands the decoders a RunEach that uses them; the
// page, which has none, and a shell already busy on every core take
// one_after_another.
#pragma once

#include <cstddef>
#include <functional>

// Calls work(i) once for every i below count, in any order and on any
// threads, and returns once every call has returned.  The calls must not
// depend on one another.
using RunEach = std::function<void(std::size_t count, const std::function<void(std::size_t)> &work)>;

inline void one_after_another(std::size_t count, const std::function<void(std::size_t)> &work)
{
	for (std::size_t i = 0; i < count; i++)
		work(i);
}
