// The record of which files a run has written, for which tone, and of the
// image it reads: what -X must not replace.
#pragma once

#include "platform/platform.hpp"

#include <string>
#include <vector>

// How a run asks the file system about names; a test may hand it others.
struct NameCalls {
	bool (*identity)(const char *path, Links links, FileIdentity &id) = path_identity;
	bool (*listed_otherwise)(const char *path, std::string &respelled) = ::listed_otherwise;
};

// The identity of what the name reaches, as path_identity has it, taken
// under the spelling its folder keeps.  On a folder that ignores case,
// FAT through FUSE for one, each spelling of a name may get an inode
// number of its own: "bass.wav" is the file "BASS.wav" all the same.
bool name_identity(const std::string &name, Links links, FileIdentity &id,
		   const NameCalls &calls = NameCalls{});

// The files a run has written, each with the slot it was written for.
struct WrittenFile {
	FileIdentity identity;
	int slot;
};
using WrittenFiles = std::vector<WrittenFile>;

inline constexpr int NOT_WRITTEN = -1;

// The slot this run wrote the file of that identity for, or NOT_WRITTEN.
// It is the file that counts, not the spelling: on a folder that ignores
// case, or through an 8.3 alias, another name finds it too.
int slot_written_to(const WrittenFiles &written, const FileIdentity &id);

// Notes that the file now under name was written for the slot.
void remember_written(WrittenFiles &written, const std::string &name, int slot);

// What -X must leave alone besides the files of other slots: the image
// being read, which a tone's name can reach (a tone named like the image
// file, or a hard link to it).
struct RunFiles {
	WrittenFiles written;
	bool image_known = false; // false when the image's identity could not be read
	FileIdentity image{};
};
