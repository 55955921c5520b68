// The -l mode.
#pragma once

// The -l mode: prints the kind, the disk name and one line per used slot.
// Returns 2 when the image cannot be opened or decoded, else 0.
int show_disk_info(const char *path, const char *progname);
