// The way a file reaches its name, in the test's own process: the
// copying fallback of folders that can neither link nor rename, which no
// folder of the test hosts is, and the temporary names, which a run of
// the program never shows.
#include "cli/output_file.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The file system of such a folder: every move fails as the platform
// says it then does.
int cannot_move(const char *, const char *, Replace)
{
	return MOVE_UNSUPPORTED;
}

// The test's current directory is a scratch folder while the object lives:
// open_output creates its files in the current directory.
class FileIntoPlace : public testing::Test {
protected:
	void SetUp() override { std::filesystem::current_path(dir.path); }
	void TearDown() override { std::filesystem::current_path(before); }

	// Writes the bytes to a new temporary file and finishes it under name.
	int write(const std::string &name, const Bytes &bytes, Replace replace,
		  MoveIntoPlace move = move_into_place, std::string *temporary = nullptr)
	{
		OutputFile out;
		if (int err = open_output(out); err != 0)
			return err;
		if (temporary != nullptr)
			*temporary = out.temporary_name;
		std::fwrite(bytes.data(), 1, bytes.size(), out.stream);
		return finish_output(out, 0, name, replace, move);
	}

	std::filesystem::path before = std::filesystem::current_path();
	ScratchDir dir;
	const Bytes old{'o', 'l', 'd'};
	const Bytes wav{'R', 'I', 'F', 'F', '\n', '\r', '\n'};
};

// The bytes are copied to the name, and the temporary file goes, whether
// the copy succeeds or fails.
TEST_F(FileIntoPlace, TheCopyingFallbackLeavesNoTemporaryFile)
{
	EXPECT_EQ(write("NEW.wav", wav, Replace::NEVER, cannot_move), 0);
	EXPECT_EQ(read_file(dir.file("NEW.wav")), wav);

	write_file(dir.file("OLD.wav"), old);
	EXPECT_EQ(write("OLD.wav", wav, Replace::NEVER, cannot_move), EEXIST);
	EXPECT_EQ(read_file(dir.file("OLD.wav")), old);
	EXPECT_EQ(write("OLD.wav", wav, Replace::FILES_AND_LINKS, cannot_move), 0);
	EXPECT_EQ(read_file(dir.file("OLD.wav")), wav);

	ASSERT_TRUE(std::filesystem::create_directory(dir.file("DIR.wav")));
	EXPECT_EQ(write("DIR.wav", wav, Replace::FILES_AND_LINKS, cannot_move), EISDIR);
	EXPECT_TRUE(std::filesystem::is_directory(dir.file("DIR.wav")));

	EXPECT_EQ(dir.list(), (std::vector<std::string>{"DIR.wav", "NEW.wav", "OLD.wav"}));
}

// Every file of the process gets a temporary name of its own, so that one
// left where it was (here planted, as a temporary that could not be
// removed would be) keeps no later file from being written.
TEST_F(FileIntoPlace, EachFileHasATemporaryNameOfItsOwn)
{
	std::set<std::string> temporaries;
	for (const char *name : {"A.wav", "B.wav", "C.wav"}) {
		std::string temporary;
		ASSERT_EQ(write(name, wav, Replace::NEVER, move_into_place, &temporary), 0) << name;
		EXPECT_TRUE(temporaries.insert(temporary).second) << temporary << " again";
		EXPECT_EQ(temporary.rfind(".tonerip-", 0), 0u) << temporary;
		write_file(dir.file(temporary), old);
	}
	for (const std::string &temporary : temporaries)
		EXPECT_EQ(read_file(dir.file(temporary)), old) << temporary;
	EXPECT_EQ(read_file(dir.file("C.wav")), wav);
}

} // namespace

namespace {

// A folder of FAT through FUSE, in the test's memory: it keeps the names
// below, finds each in any case of its ASCII letters, and gives each
// spelling asked for an inode number of its own.  With keeps_case it is
// a folder that tells case apart instead.
struct FakeFolder {
	std::vector<std::string> kept;
	bool keeps_case = false;
	std::vector<std::string> asked; // every spelling, its index the inode number
};
FakeFolder *folder = nullptr;

std::string lower(std::string s)
{
	for (char &c : s)
		c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
	return s;
}

const std::string *kept_entry(const std::string &name)
{
	for (const std::string &k : folder->kept)
		if (k == name)
			return &k;
	if (!folder->keeps_case)
		for (const std::string &k : folder->kept)
			if (lower(k) == lower(name))
				return &k;
	return nullptr;
}

bool fake_identity(const char *path, Links, FileIdentity &id)
{
	if (kept_entry(path) == nullptr)
		return false;
	auto at = std::find(folder->asked.begin(), folder->asked.end(), path);
	if (at == folder->asked.end())
		at = folder->asked.insert(at, path);
	id = FileIdentity{1, static_cast<std::uint64_t>(at - folder->asked.begin())};
	return true;
}

bool fake_listed_otherwise(const char *path, std::string &respelled)
{
	const std::string *k = kept_entry(path);
	if (k == nullptr || *k == path)
		return false;
	respelled = *k;
	return true;
}

} // namespace

// Which names are one file: on a folder that ignores case, every spelling
// of a kept name, though the file system gives each an inode number of
// its own; on one that keeps case, only the name itself.
TEST(NameIdentity, EverySpellingOfAKeptNameIsOneFile)
{
	const NameCalls fake{fake_identity, fake_listed_otherwise};
	auto same = [&](const std::string &a, const std::string &b) {
		FileIdentity x, y;
		return name_identity(a, Links::OWN, x, fake) && name_identity(b, Links::OWN, y, fake) &&
		       x == y;
	};
	FakeFolder blind{{"BASS.wav", "bass 2.wav", "disk.img"}, false, {}};
	folder = &blind;
	// What the file system says alone: each spelling another file.
	FileIdentity a, b;
	ASSERT_TRUE(fake_identity("bass.wav", Links::OWN, a) && fake_identity("BASS.wav", Links::OWN, b));
	EXPECT_NE(a, b);
	for (const char *spelling : {"BASS.wav", "bass.wav", "Bass.WAV", "bASS.wAV"})
		EXPECT_TRUE(same(spelling, "BASS.wav")) << spelling;
	EXPECT_TRUE(same("DISK.IMG", "disk.img"));
	EXPECT_FALSE(same("bass.wav", "disk.img"));
	EXPECT_FALSE(same("bass.wav", "bass 2.wav"));
	FileIdentity none;
	EXPECT_FALSE(name_identity("piano.wav", Links::OWN, none, fake));

	FakeFolder keeping{{"BASS.wav", "bass.wav"}, true, {}};
	folder = &keeping;
	EXPECT_FALSE(same("bass.wav", "BASS.wav"));
	EXPECT_TRUE(same("bass.wav", "bass.wav"));
	EXPECT_FALSE(name_identity("Bass.wav", Links::OWN, none, fake));
	folder = nullptr;
}
