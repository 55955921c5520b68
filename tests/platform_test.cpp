// What differs between systems, and what must not: the Windows file-name
// rule as a function on every host and as file names where it applies,
// the invocation name, the exact bytes of every output, what -X replaces,
// and paths beyond ASCII.
#include "cli/stdio_file.hpp"
#include "export/windows_name.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"
#include "platform/platform.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using Files = std::vector<std::string>;
using Codes = std::vector<std::uint16_t>;

// Pages enough that a file cut to nothing leaves the last of them unbacked.
constexpr std::size_t MAPPED_BYTES = std::size_t{256} << 10;
constexpr std::string_view CUT_LINE = "tonerip: flux.scp: cut short\n";

TEST(WindowsSafeBaseName, ForbiddenCharactersAndControlBytes)
{
	struct Case {
		std::string base, want;
	} cases[] = {
		{"PIANO", "PIANO"},
		{"A:B", "A_B"}, // else an alternate data stream of a file "A"
		{"<>:\"|?*", "_______"},
		{"\x01X\x1F", "_X_"},
		{"\x7F\xC3\x84.", "\x7F\xC3\x84."}, // DEL and UTF-8 stay
		// Bytes outside well-formed UTF-8: a lone continuation byte, a
		// lead without its continuation, an overlong form, a surrogate,
		// past U+10FFFF, bytes that lead nothing.
		{"\x80\xC3.\xE2\x82", "__.__"},
		{"\xC0\x80\xED\xA0\x80", "_____"},
		{"\xF4\x90\x80\x80\xF5\xFF", "______"},
		{"\xE2\x82\xAC\xF0\x9F\x8E\xB5", "\xE2\x82\xAC\xF0\x9F\x8E\xB5"}, // the euro sign, a note
		{"CON:", "CON_"}, // no device once the colon is gone
		{"", ""},
	};
	for (const Case &c : cases)
		EXPECT_EQ(windows_safe_base_name(c.base), c.want) << testing::PrintToString(c.base);
}

TEST(WindowsSafeBaseName, DeviceNamesGetALeadingUnderscore)
{
	const std::string devices[] = {"CON",   "PRN",         "AUX",         "NUL",         "COM0",
				       "COM9",  "LPT0",        "LPT9",        "con",         "Nul",
				       "cOm5",  "CONIN$",      "conout$",     "CON.X",       "NUL.",
				       "PRN..", "AUX.TXT.BAK", "COM\xC2\xB9", "com\xC2\xB2", "LPT\xC2\xB3.X"};
	for (const std::string &d : devices)
		EXPECT_EQ(windows_safe_base_name(d), "_" + d) << d;
	const std::string ordinary[] = {"CONX",        "XCON",           "COM",  "LPT",    "COM10",
					"COMA",        "CON_",           ".CON", "_CON",   "CONIN",
					"CONOUT",      "AUX1",           "NUL$", "CLOCK$", "COM\xC2\xB9X",
					"LPT\xC2\xB0", "COM\xE2\x81\xB4"};
	for (const std::string &o : ordinary)
		EXPECT_EQ(windows_safe_base_name(o), o) << o;
}

// A new file is created only where nothing has the name, and holds the
// bytes written to it, a line feed without a carriage return before it.
TEST(CreateNewFile, ExclusiveAndBinary)
{
	ScratchDir dir;
	std::string path = dir.file("new.bin");
	std::FILE *f = create_new_file(path.c_str());
	ASSERT_NE(f, nullptr);
	std::fputs("\n\r\n", f);
	std::fclose(f);
	EXPECT_EQ(read_file(path), (std::vector<std::uint8_t>{'\n', '\r', '\n'}));
	EXPECT_TRUE(path_taken(path.c_str()));

	errno = 0;
	EXPECT_EQ(create_new_file(path.c_str()), nullptr);
	EXPECT_EQ(errno, EEXIST);
	EXPECT_EQ(read_file(path).size(), 3u);
	EXPECT_FALSE(path_taken(dir.file("other.bin").c_str()));
}

// A mapped file holds the file's bytes for as long as its owner, moved
// or not, and nothing maps where there is nothing to map.
TEST(MapFile, HoldsTheFilesBytes)
{
	ScratchDir dir;
	std::vector<std::uint8_t> bytes(MAPPED_BYTES);
	for (std::size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
	write_file(dir.file("flux.scp"), bytes);
	UniqueFile in(std::fopen(dir.file("flux.scp").c_str(), "rb"));
	ASSERT_TRUE(in);
	EXPECT_TRUE(map_file(in.get(), 0, CUT_LINE).bytes.empty());
	MappedFile first = map_file(in.get(), bytes.size() - 1, CUT_LINE);
	ASSERT_EQ(first.bytes.size(), bytes.size() - 1);
	MappedFile moved(std::move(first));
	EXPECT_TRUE(first.bytes.empty());
	EXPECT_TRUE(std::equal(moved.bytes.begin(), moved.bytes.end(), bytes.begin()));
}

// Where the system lets another program cut a mapped file short, a read
// past its new end ends the run with the line map_file was given and
// status 1, neither a crash nor a wait; where it refuses, the bytes stay.
TEST(MapFileDeathTest, CutShortUnderTheMapping)
{
	SKIP_WITHOUT(MAPPED_FAULTS);
	ScratchDir dir;
	std::string path = dir.file("flux.scp");
	write_file(path, std::vector<std::uint8_t>(MAPPED_BYTES, 0x5A));
	UniqueFile in(std::fopen(path.c_str(), "rb"));
	ASSERT_TRUE(in);
	MappedFile mapped = map_file(in.get(), MAPPED_BYTES, CUT_LINE);
	ASSERT_EQ(mapped.bytes.size(), MAPPED_BYTES);
	std::error_code refused;
	std::filesystem::resize_file(path, 0, refused);
	auto read_last = [&] { return *static_cast<const volatile std::uint8_t *>(&mapped.bytes.back()); };
	if (refused) {
		EXPECT_EQ(read_last(), 0x5A);
		return;
	}
	EXPECT_EXIT(std::fprintf(stdout, "%d", read_last()), testing::ExitedWithCode(1),
		    "tonerip: flux.scp: cut short");
}

class Platform : public testing::Test {
protected:
	RunResult tonerip(const std::vector<std::string> &args)
	{
		write_file(dir.file("disk.img"), img);
		return run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
	}

	void add(int slot, const ToneFields &tone, const Codes &codes = {})
	{
		set_tone(img, slot, tone);
		cover_tone(img, tone);
		put_tone_samples(img, tone, codes);
	}

	Files outputs() const
	{
		Files names = dir.list();
		std::erase(names, "disk.img");
		return names;
	}

	ScratchDir dir;
	DiskImageBytes img = blank_image("S550", "PLATFORM");
};

// Linux and macOS keep every name the tone gives; Windows mends those it
// cannot hold, and the second name is made from the mended one.
TEST_F(Platform, FileNamesOfThisHost)
{
	const bool windows = windows_file_names();
	struct Case {
		std::string tone, posix, windows;
	} cases[] = {
		{"CON", "CON.wav", "_CON.wav"},
		{"nul.x", "nul.x.wav", "_nul.x.wav"},
		{"COM1", "COM1.wav", "_COM1.wav"},
		{"A:B", "A:B.wav", "A_B.wav"},
		{"WHY?*", "WHY?*.wav", "WHY__.wav"},
		{"TAB\tEND", "TAB\tEND.wav", "TAB_END.wav"},
		{"\xC3\x84RA", "\xC3\x84RA.wav", "\xC3\x84RA.wav"}, // UTF-8 stays
		{"\xC4RA", "\xC4RA.wav", "_RA.wav"},                // Latin-1 is not UTF-8
		{"LPT\xC2\xB9", "LPT\xC2\xB9.wav", "_LPT\xC2\xB9.wav"},
	};
	std::string out;
	Files files;
	for (int s = 0; s < static_cast<int>(std::size(cases)); s++) {
		add(s, ToneFields{.name = cases[s].tone, .end_point = 1});
		std::string file = windows ? cases[s].windows : cases[s].posix;
		out += tone_number_text(s) + " -> " + file + "\n";
		files.push_back(file);
	}
	std::string second = windows ? "11_CON.wav" : "11CON.wav";
	out += "11 -> " + second + "\n";
	files.push_back(second);

	RunResult r = tonerip({"-x", "disk.img", "11-21", "11"});
	EXPECT_EQ(r.out, out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	std::sort(files.begin(), files.end());
	EXPECT_EQ(outputs(), files);
}

TEST_F(Platform, InvocationNameOfThisHost)
{
	const bool windows = windows_file_names();
	struct Case {
		std::string argv0, posix, windows;
	} cases[] = {
		{"/usr/local/bin/tonerip", "tonerip", "tonerip"},
		{"C:\\Tools\\tonerip.exe", "C:\\Tools\\tonerip.exe", "tonerip"},
		{"tools/bin\\RIP.EXE", "bin\\RIP.EXE", "RIP"},
		{"rip.Exe.exe", "rip.Exe.exe", "rip.Exe"},
		{".exe", ".exe", ".exe"},
	};
	for (const Case &c : cases) {
		RunResult r =
			run_program(TONERIP_BINARY, {"-Z"}, RunOptions{.cwd = dir.path, .argv0 = c.argv0});
		EXPECT_EQ(r.err, (windows ? c.windows : c.posix) + ": illegal option -- Z\n") << c.argv0;
		EXPECT_EQ(r.status, 1);
	}
}

// Standard output and error, and the files, hold exactly the bytes
// written: no line gains a carriage return, and no 0x0A byte of a sample
// or of the header (a data size of 10) gains a 0x0D.
TEST_F(Platform, NoCarriageReturnsAnywhere)
{
	const Codes line_feeds = {0x0A0, 0x00A, 0xA0A, 0x0D0, 0x0A0};
	add(0, ToneFields{.name = "LF", .end_point = 5}, line_feeds);
	set_tone(img, 1, ToneFields{.name = "FAR", .segment_top = 200, .end_point = 1});

	struct Case {
		std::vector<std::string> args;
		std::string out, err;
	} cases[] = {
		{{"-l", "disk.img"},
		 "S-550 disk 'PLATFORM    '\n"
		 "11: 'LF      ' origtone, 30kHz, bank: A, S:000000, E:000005, L:000000 (0,1)\n"
		 "12: 'FAR     ' origtone, 30kHz, bank: A, S:000000, E:000001, L:000000 (200,1)\n\n",
		 ""},
		{{"-x", "disk.img", "11", "12"},
		 "11 -> LF.wav\n12 -> FAR.wav\n",
		 "tonerip: FAR.wav: image too short\n"},
		{{"-q"}, "", "tonerip: illegal option -- q\n"},
	};
	for (const Case &c : cases) {
		RunResult r = tonerip(c.args);
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
	RunResult help = tonerip({"-h"});
	EXPECT_EQ(help.out.find('\r'), std::string::npos);
	EXPECT_EQ(read_file(dir.file("LF.wav")), expected_wav(30000, line_feeds));
}

// -X removes whatever has the name first: a read-only file goes as on
// Linux, a directory stays and the tone fails.
TEST_F(Platform, WhatReplacingRemoves)
{
	add(0, ToneFields{.name = "RO", .end_point = 1});
	add(1, ToneFields{.name = "DIR", .end_point = 1});
	write_file(dir.file("RO.wav"), std::vector<std::uint8_t>{'o', 'l', 'd'});
	std::filesystem::permissions(dir.file("RO.wav"), std::filesystem::perms::owner_read);
	ASSERT_TRUE(std::filesystem::create_directory(dir.file("DIR.wav")));

	RunResult r = tonerip({"-X", "disk.img", "11", "12"});
	EXPECT_EQ(r.out, "11 -> RO.wav\n12 -> DIR.wav\n");
	EXPECT_EQ(r.err, "tonerip: DIR.wav: Is a directory\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(read_file(dir.file("RO.wav")), expected_wav(30000, Codes(1, 0)));
	EXPECT_TRUE(std::filesystem::is_directory(dir.file("DIR.wav")));
}

// A long name has a short 8.3 name on Windows, another name of the same
// file.  A tone named like the short name of an earlier tone's file goes
// to its second name under -X, instead of replacing that file.
TEST_F(Platform, AShortNameIsTheFileItNames)
{
	add(0, ToneFields{.name = "A.B.C", .end_point = 1}); // two dots: no 8.3 name itself
	RunResult r = tonerip({"-x", "disk.img", "11"});
	ASSERT_EQ(r.status, 0);
	std::string alias = short_name(dir.file("A.B.C.wav"));
	std::size_t dot = alias.rfind('.');
	if (alias.empty() || dot == std::string::npos || dot > TONE_NAME_BYTES ||
	    !std::filesystem::exists(dir.file(alias)))
		GTEST_SKIP() << "no 8.3 names here";
	std::string stem = alias.substr(0, dot);
	std::filesystem::remove(dir.file("A.B.C.wav"));

	add(1, ToneFields{.name = stem, .end_point = 2});
	r = tonerip({"-X", "disk.img", "11", "12"});
	EXPECT_EQ(r.out, "11 -> A.B.C.wav\n12 -> 12" + stem + ".wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(dir.file("A.B.C.wav")), expected_wav(30000, Codes(1, 0)));
	EXPECT_EQ(read_file(dir.file("12" + stem + ".wav")), expected_wav(30000, Codes(2, 0)));
}

// A read-only file keeps its flag when -X cannot replace it: on Windows
// the flag must be cleared for the move, and is set again when the move
// fails (here because another program holds the file open).
TEST_F(Platform, AFailedReplacementKeepsReadOnly)
{
	add(0, ToneFields{.name = "RO", .end_point = 1});
	const std::vector<std::uint8_t> old{'o', 'l', 'd'};
	write_file(dir.file("RO.wav"), old);
	std::filesystem::permissions(dir.file("RO.wav"), std::filesystem::perms::owner_read);
	RunResult r;
	{
		HeldOpen hold(dir.file("RO.wav"));
		if (!hold.held)
			GTEST_SKIP() << "an open file can be replaced on this host";
		r = tonerip({"-X", "disk.img", "11"});
	}
	EXPECT_EQ(r.out, "11 -> RO.wav\n");
	EXPECT_EQ(r.err, "tonerip: RO.wav: Permission denied\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(read_file(dir.file("RO.wav")), old);
	EXPECT_EQ(std::filesystem::status(dir.file("RO.wav")).permissions() &
			  std::filesystem::perms::owner_write,
		  std::filesystem::perms::none);
	EXPECT_EQ(outputs(), Files{"RO.wav"});
	std::filesystem::permissions(dir.file("RO.wav"), std::filesystem::perms::owner_all);
}

// An image and a working directory whose names are not ASCII.
TEST_F(Platform, PathsBeyondAscii)
{
	add(0, ToneFields{.name = "PIANO", .end_point = 1});
	const std::string image = "\xD0\xB4\xD0\xB8\xD1\x81\xD0\xBA.img"; // диск.img
	const std::string folder = "\xE9\x9F\xB3";                        // 音
	write_file(dir.file(image), img);
	// A path made from a std::string is Latin-1 on Windows.
	std::string folder_path = dir.file(folder);
	ASSERT_TRUE(std::filesystem::create_directory(std::u8string(folder_path.begin(), folder_path.end())));

	RunResult r = run_program(TONERIP_BINARY, {"-l", image}, RunOptions{.cwd = dir.path});
	EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "S-550 disk 'PLATFORM    '");
	EXPECT_EQ(r.status, 0);
	r = run_program(TONERIP_BINARY, {"-x", "../" + image, "11"}, RunOptions{.cwd = dir.file(folder)});
	EXPECT_EQ(r.out, "11 -> PIANO.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(read_file(dir.file(folder + "/PIANO.wav")), expected_wav(30000, Codes(1, 0)));
}

} // namespace
