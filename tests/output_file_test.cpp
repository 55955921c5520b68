// The way a file reaches its name, in the test's own process: the
// copying fallback of folders that can neither link nor rename, which no
// folder of the test hosts is, and the temporary names, which a run of
// the program never shows.
#include "cli/output_file.hpp"
#include "image_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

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
