// Names from the disk on a terminal: control bytes are shown as '?', so
// that a hostile name cannot drive the user's terminal; through a pipe
// the bytes stay exactly as stored.  The files keep their names.
#include "image_builder.hpp"
#include "run_binary.hpp"
#include "run_terminal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct ByteCase {
	char byte;
	char on_terminal;
};

// Every kind of byte a name can hold: the control bytes and the bytes
// above 0x7F that are no UTF-8 on their own become '?', blanks and
// printable ASCII are shown as they are.
const ByteCase BYTES[] = {
	{'\x01', '?'}, {'\t', '?'}, {'\n', '?'}, {'\r', '?'},   {'\x1B', '?'}, {'\x1F', '?'},
	{'\x7F', '?'}, {' ', ' '},  {'~', '~'},  {'\x80', '?'}, {'\x9B', '?'}, {'\xFF', '?'},
};

class Terminal : public testing::Test {
protected:
	RunResult on_terminal(const std::vector<std::string> &args)
	{
		write_file(dir.file("disk.img"), img);
		return run_on_terminal(TONERIP_BINARY, args, dir.path);
	}

	RunResult through_pipe(const std::vector<std::string> &args)
	{
		write_file(dir.file("disk.img"), img);
		return run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
	}

	ScratchDir dir;
	DiskImageBytes img = blank_image("S550", "A\x1B[2J\nB\x7F");
};

TEST_F(Terminal, ListingShowsControlBytesAsQuestionMarks)
{
	std::string shown = "S-550 disk 'A?[2J?B?    '\n";
	std::string piped = "S-550 disk 'A\x1B[2J\nB\x7F    '\n";
	for (std::size_t k = 0; k < std::size(BYTES); k++) {
		set_tone(img, static_cast<int>(k), ToneFields{.name = "N"s + BYTES[k].byte, .end_point = 1});
		std::string rest = "      ' origtone, 30kHz, bank: A, S:000000, E:000001, L:000000 (0,1)\n";
		std::string number = tone_number_text(static_cast<int>(k));
		shown += number + ": 'N" + BYTES[k].on_terminal + rest;
		piped += number + ": 'N" + BYTES[k].byte + rest;
	}
	shown += "\n";
	piped += "\n";

	RunResult r = on_terminal({"-l", "disk.img"});
	EXPECT_EQ(r.out, shown);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	r = through_pipe({"-l", "disk.img"});
	EXPECT_EQ(r.out, piped);
	EXPECT_EQ(r.status, 0);
}

TEST_F(Terminal, ProgressLineShowsTheNameTheFileKeeps)
{
	set_tone(img, 0, ToneFields{.name = "X\x1B[31m", .end_point = 1});
	cover_tone(img, ToneFields{});

	RunResult r = on_terminal({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "11 -> X?[31m.wav\n");
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	r = through_pipe({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "11 -> 11X\x1B[31m.wav\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(dir.list(), (std::vector<std::string>{"11X\x1B[31m.wav", "X\x1B[31m.wav", "disk.img"}));
}

// The C1 controls in UTF-8 and bytes outside UTF-8 are shown as '?' in
// the progress line and the diagnostic; the file keeps its bytes.
TEST_F(Terminal, C1ControlsAndBytesOutsideUtf8)
{
	set_tone(img, 0,
		 ToneFields{.name = "\xC2\x9B"
				    "31m\xC3\x84",
			    .end_point = 1});
	set_tone(img, 1,
		 ToneFields{.name = "\x9B"
				    "2J",
			    .segment_top = 200});
	cover_tone(img, ToneFields{});

	RunResult r = on_terminal({"-x", "disk.img", "11", "12"});
	EXPECT_EQ(r.out, "11 -> ?31m\xC3\x84.wav\n12 -> ?2J.wav\n");
	EXPECT_EQ(r.err, "tonerip: ?2J.wav: image too short\n");
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.list(), (std::vector<std::string>{"disk.img", "\xC2\x9B"
								    "31m\xC3\x84.wav"}));
}

// The image ends before the tone's segment, so its file fails.
TEST_F(Terminal, DiagnosticShowsControlBytesAsQuestionMarks)
{
	set_tone(img, 0, ToneFields{.name = "A\nB"});

	RunResult r = on_terminal({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "11 -> A?B.wav\n");
	EXPECT_EQ(r.err, "tonerip: A?B.wav: image too short\n");
	EXPECT_EQ(r.status, 1);
	r = through_pipe({"-x", "disk.img", "11"});
	EXPECT_EQ(r.out, "11 -> A\nB.wav\n");
	EXPECT_EQ(r.err, "tonerip: A\nB.wav: image too short\n");
	EXPECT_EQ(r.status, 1);
}

// A library run shows its progress on a terminal, one line rewritten in
// place and taken off again before a diagnostic and at the end; through a
// pipe it says nothing but the diagnostics.
TEST_F(Terminal, LibraryProgressOnlyOnATerminal)
{
	write_file(dir.file("junk.txt"), std::vector<std::uint8_t>{'j', 'u', 'n', 'k'});
	const std::string refused =
		"tonerip: ./junk.txt: not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)";
	for (const char *mode : {"-c", "-a"}) {
		SCOPED_TRACE(mode);
		std::vector<std::string> args{mode};
		if (mode == "-a"s)
			args.push_back("out");
		args.push_back(".");
		RunResult r = on_terminal(args);
		EXPECT_NE(r.err.find("\rtonerip: 2 of 2 disks read"), std::string::npos) << r.err;
		EXPECT_EQ(r.err.back(), '\r');
		std::vector<std::string> lines;
		for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos;
		     at = end + 1) {
			std::string line = r.err.substr(at, end - at);
			lines.push_back(line.substr(line.rfind('\r') + 1));
		}
		EXPECT_EQ(lines, std::vector<std::string>{refused});
		std::filesystem::remove_all(dir.file("out"));
		EXPECT_EQ(through_pipe(args).err, refused + "\n");
		std::filesystem::remove_all(dir.file("out"));
	}
}

} // namespace
