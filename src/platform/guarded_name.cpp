/*
 * Keeps one path behind a flag; forgetting it clears only the flag.
 */
#include "platform/guarded_name.hpp"

#include <cstring>

char guarded_path[GUARDED_PATH_BYTES + 1];
std::atomic<bool> guard_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool arm_guard(const char *path)
{
	std::size_t length = std::strlen(path);
	if (length > GUARDED_PATH_BYTES)
		return false;
	std::memcpy(guarded_path, path, length + 1);
	// Set after the copy, so a handler that sees a fresh arming finds the whole path.
	guard_armed = true;
	return true;
}

void forget_guarded_file()
{
	guard_armed = false;
}
