// tonerip -c and -a end to end, over one library made here: a raw image,
// HFE, IMD and SCP files, a KryoFlux set in a folder of its own, a copy
// of the raw image, a container cut short, a text file and a folder that
// cannot be read.  The catalogue says what -l says of each file, and each
// disk folder holds what -x writes into an empty folder, byte for byte.
#include "container_encoder.hpp"
#include "image_builder.hpp"
#include "kryoflux_encoder.hpp"
#include "platform/platform.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;
namespace fs = std::filesystem;

const std::string HEADER =
	"path\tfolder\tkind\tdisk\ttone\tname\ttype\trate\tseconds\tkey\tloop\tstart\tend\t"
	"loop_point\tdamage\tdisk_damage\talso\n";

// A whole disk with tones of both rates, a subtone, a key past the MIDI
// notes, loops of three kinds and a name with a tab in it.
Bytes library_disk(const std::string &name, unsigned seed)
{
	Bytes img = blank_image("S550", name, FULL_DISK_BYTES);
	const ToneFields tones[] = {
		{.name = "LEAD\tA",
		 .original_key = 69,
		 .end_point = 1000,
		 .loop_point = 500,
		 .loop_mode = LOOP_ALTERNATE},
		{.name = "LEAD", .subtone = 1, .end_point = 1000},
		{.name = "BASS",
		 .rate_flag = 1,
		 .original_key = 200,
		 .segment_top = 1,
		 .segment_count = 2,
		 .start_point = 10,
		 .end_point = 30000,
		 .loop_mode = LOOP_REVERSE},
	};
	for (int s = 0; s < 3; s++)
		set_tone(img, s * 3, tones[s]);
	Bytes noise = pseudo_random_bytes(3 * SEGMENT_BYTES, seed);
	std::copy(noise.begin(), noise.end(), img.begin() + BANK_A_OFFSET);
	return img;
}

void write_text(const std::string &path, const std::string &text)
{
	write_file(path, Bytes(text.begin(), text.end()));
}

// Every file under the folder, hidden ones too, by its path from there.
Files tree(const std::string &folder)
{
	Files files;
	for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
		files[fs::relative(e.path(), folder).generic_string() + (e.is_directory() ? "/" : "")] =
			e.is_directory() ? Bytes{} : read_file(e.path().string());
	return files;
}

std::vector<std::vector<std::string>> rows(const std::string &tsv)
{
	std::vector<std::vector<std::string>> out;
	std::istringstream lines(tsv);
	for (std::string line; std::getline(lines, line);) {
		std::vector<std::string> cells;
		std::size_t at = 0;
		for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
			cells.push_back(line.substr(at, tab - at));
		cells.push_back(line.substr(at));
		out.push_back(cells);
	}
	return out;
}

enum Cell {
	PATH,
	FOLDER,
	KIND,
	DISK,
	TONE,
	NAME,
	TYPE,
	RATE,
	SECONDS,
	KEY,
	LOOP,
	START,
	END,
	LOOP_POINT,
	DAMAGE
};

std::string unescaped(const std::string &cell)
{
	std::string out;
	for (std::size_t i = 0; i < cell.size(); i++) {
		if (cell[i] != '\\' || i + 1 == cell.size()) {
			out += cell[i];
			continue;
		}
		char c = cell[++i];
		out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
	}
	return out;
}

// A path as a cell holds it: a backslash, as Windows separates folders
// by, is written twice.
std::string escaped(const std::string &path)
{
	std::string out;
	for (char c : path)
		out += c == '\\' ? "\\\\" : std::string(1, c);
	return out;
}

void set_threads(const char *setting)
{
	static std::string kept;
	kept = setting;
	putenv(kept.data());
}

class Library : public testing::Test {
protected:
	void SetUp() override
	{
		fs::create_directories(lib("kf"));
		fs::create_directories(lib("twin"));
		Bytes raw = library_disk("RAW DISK", 1);
		write_file(lib("a.img"), raw);
		write_file(lib("twin/copy.img"), raw);
		write_file(lib("b.hfe"), encode_hfe(library_disk("HFE DISK", 2)));
		write_file(lib("c.imd"), encode_imd(library_disk("IMD DISK", 3)));
		Bytes cut = encode_imd(library_disk("CUT DISK", 4));
		cut.resize(cut.size() / 3);
		write_file(lib("cut.imd"), cut);
		write_file(lib("d.scp"), encode_scp(library_disk("SCP DISK", 5)));
		std::vector<Bytes> set = encode_kryoflux_set(library_disk("SET DISK", 6));
		for (std::size_t t = 0; t < set.size(); t++) {
			std::string name = "kf/DISK" + std::to_string(t / 20) + std::to_string(t / 2 % 10) +
					   "." + std::to_string(t % 2) + ".raw";
			if (!set[t].empty())
				write_file(lib(name), set[t]);
		}
		write_text(lib("notes.txt"), "Disks from the attic.\n");
		fs::create_directories(lib("locked"));
		fs::permissions(lib("locked"), fs::perms::none);
		std::error_code ec;
		fs::directory_iterator probe(lib("locked"), ec);
		locked = ec.value() != 0; // not where the user may read anything
		if (!locked)
			fs::remove(lib("locked"));
		set_threads("TONERIP_THREADS=16");
	}
	void TearDown() override
	{
		std::error_code ec;
		fs::permissions(lib("locked"), fs::perms::owner_all, ec);
	}

	std::string lib(const std::string &name) const { return dir.file("lib/" + name); }
	// A path as the program finds it under lib.
	static std::string found(const std::string &name)
	{
		std::string path = "lib";
		std::size_t at = 0;
		for (std::size_t cut; (cut = name.find('/', at)) != std::string::npos; at = cut + 1)
			path = joined_path(path, name.substr(at, cut - at));
		return joined_path(path, name.substr(at));
	}
	RunResult run(const std::vector<std::string> &args) const
	{
		return run_program(TONERIP_BINARY, args, RunOptions{.cwd = dir.path});
	}
	// What the walk says before any file is read.
	std::string walk_errors() const
	{
		return locked ? "tonerip: " + found("locked") + ": " + std::strerror(EACCES) + "\n" : "";
	}
	// The refusal of the text file, which comes after every disk.
	static std::string refusal()
	{
		return "tonerip: " + found("notes.txt") +
		       ": not a disk image of these samplers (raw, HFE, IMD, SCP, KryoFlux)\n";
	}

	ScratchDir dir;
	bool locked = false;
	// The disks in the catalogue's order, with their folders.
	const std::vector<std::pair<std::string, std::string>> disks{
		{"a.img", "a.img"},     {"b.hfe", "b.hfe"}, {"c.imd", "c.imd"},
		{"cut.imd", "cut.imd"}, {"d.scp", "d.scp"}, {"kf/DISK00.0.raw", "DISK00.0.raw"}};
};

// Each disk's lines give what -l lists of its file, field by field; the
// raw image's lines are spelt out, with its copy's path in the last cell.
TEST_F(Library, CatalogueSaysWhatTheListingSays)
{
	RunResult c = run({"-c", "lib"});
	EXPECT_EQ(c.status, 1);
	EXPECT_EQ(c.err, walk_errors() + refusal());
	ASSERT_EQ(c.out.rfind(HEADER, 0), 0u) << c.out;

	const std::string a = escaped(found("a.img")) + "\ta.img\tS-550\tRAW DISK    \t";
	const std::string also = "\t\t\t" + escaped(found("twin/copy.img")) + "\n";
	EXPECT_NE(
		c.out.find(
			HEADER + a +
			"11\tLEAD\\tA  \torigtone\t30kHz\t0.03\tA4 (69)\talternate\t000000\t001000\t000500" +
			also + a +
			"14\tLEAD    \tsubtone\t30kHz\t0.03\tC-1 (0)\tforward\t000000\t001000\t000000" +
			also + a +
			"17\tBASS    \torigtone\t15kHz\t1.64\tnone\treverse\t000010\t030000\t000000" + also),
		std::string::npos)
		<< c.out;

	const std::regex listed(
		R"(^(\d\d): '(.*)' (origtone|subtone), +(\d+kHz), bank: [AB], S:(\d+), E:(\d+), L:(\d+) \(.*$)");
	std::map<std::string, std::vector<std::vector<std::string>>> by_path;
	for (const std::vector<std::string> &r : rows(c.out.substr(HEADER.size())))
		by_path[unescaped(r[PATH])].push_back(r);
	ASSERT_EQ(by_path.size(), disks.size());
	for (const auto &[name, folder] : disks) {
		SCOPED_TRACE(name);
		const auto &lines = by_path[found(name)];
		RunResult l = run({"-l", found(name)});
		std::istringstream listing(l.out);
		std::string first;
		std::getline(listing, first);
		EXPECT_EQ(first, "S-550 disk '" + unescaped(lines.at(0)[DISK]) + "'");
		std::size_t k = 0;
		for (std::string line; std::getline(listing, line) && !line.empty(); k++) {
			std::smatch m;
			ASSERT_TRUE(std::regex_match(line, m, listed)) << line;
			ASSERT_LT(k, lines.size());
			const std::vector<std::string> &r = lines[k];
			EXPECT_EQ(r[FOLDER], folder);
			std::vector<std::string> want{m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
			std::vector<std::string> got{r[TONE], unescaped(r[NAME]), r[TYPE], r[RATE], r[START],
						     r[END],  r[LOOP_POINT]};
			EXPECT_EQ(got, want);
		}
		EXPECT_EQ(k, lines.size());
		// The disk's damage is the warning -l gives.
		std::string warned = lines[0][DAMAGE + 1].empty()
					     ? ""
					     : "tonerip: " + found(name) + ": " + lines[0][DAMAGE + 1] + "\n";
		EXPECT_EQ(l.err, warned);
	}
	EXPECT_NE(by_path[found("cut.imd")][0][DAMAGE + 1], "");
}

// Each disk folder holds what -x FILE 11-48 writes into an empty folder,
// with and without -r and -s, and for a damaged disk damage.txt with
// what -l and -x say of its file; its warnings are those of -x, disk by disk,
// and the tree holds nothing else but the catalogue, which is what -c
// prints.
TEST_F(Library, ExportHoldsWhatExtractionWrites)
{
	const std::vector<std::vector<std::string>> switches{{}, {"-r", "-s"}};
	for (const std::vector<std::string> &s : switches) {
		SCOPED_TRACE(s.empty() ? "plain" : "-r -s");
		fs::remove_all(dir.file("out"));
		std::vector<std::string> args = s;
		args.insert(args.end(), {"-a", "out", "lib"});
		RunResult a = run(args);
		EXPECT_EQ(a.status, 1);

		Files out = tree(dir.file("out"));
		std::string want_out, want_err = walk_errors();
		Files want{{"catalogue.tsv", Bytes{}}};
		for (const auto &[name, folder] : disks) {
			SCOPED_TRACE(name);
			ScratchDir x;
			std::vector<std::string> x_args = s;
			x_args.insert(x_args.end(), {"-x", dir.file(found(name)), "11-48"});
			RunResult e = run_program(TONERIP_BINARY, x_args, RunOptions{.cwd = x.path});
			RunResult l = run_program(TONERIP_BINARY, {"-l", dir.file(found(name))});
			auto relative = [&](std::string err) {
				for (std::size_t at; (at = err.find(dir.file(""))) != std::string::npos;)
					err.erase(at, dir.file("").size());
				return err;
			};
			want_err += relative(e.err);
			want_out += found(name) + " -> " + joined_path("out", folder) + "\n";
			want[folder + "/"] = {};
			// A damaged disk's folder holds what -l and -x said of it,
			// the file named by its own name.
			std::string report = relative(l.err + e.err);
			const std::string named = "tonerip: " + found(name) + ": ";
			for (std::size_t at; (at = report.find(named)) != std::string::npos;)
				report.replace(at, named.size(),
					       "tonerip: " + std::string(path_base_name(name)) + ": ");
			if (!report.empty())
				want[folder + "/damage.txt"] = Bytes(report.begin(), report.end());
			for (const std::string &file : x.list())
				want[folder + "/" + file] = read_file(x.file(file));
		}
		want_err += refusal();
		RunResult c = run({"-c", "lib"});
		want["catalogue.tsv"] = Bytes(c.out.begin(), c.out.end());
		EXPECT_EQ(out, want);
		EXPECT_EQ(a.out, want_out);
		EXPECT_EQ(a.err, want_err);
	}
}

// The bytes of every file, the output and the status are the same with
// one thread and with sixteen.
TEST_F(Library, OneThreadOrSixteenWriteTheSame)
{
	set_threads("TONERIP_THREADS=1");
	RunResult one = run({"-a", "out", "lib"});
	Files one_tree = tree(dir.file("out"));
	fs::remove_all(dir.file("out"));
	set_threads("TONERIP_THREADS=16");
	RunResult sixteen = run({"-a", "out", "lib"});
	EXPECT_EQ(tree(dir.file("out")), one_tree);
	EXPECT_EQ(sixteen.out, one.out);
	EXPECT_EQ(sixteen.err, one.err);
	EXPECT_EQ(sixteen.status, one.status);
}

// A disk whose folder is there already is passed over with one line, and
// the folder is left as it was; the others are written.  A second run
// writes no disk again.
TEST_F(Library, AnExistingDiskFolderIsLeftAlone)
{
	const Files mine{{"mine.txt", Bytes{'m', 'i', 'n', 'e'}}};
	fs::create_directories(dir.file("out/b.hfe"));
	write_text(dir.file("out/b.hfe/mine.txt"), "mine");
	const std::string passed_over = "tonerip: " + joined_path("out", "b.hfe") +
					": there is a folder of this name already, which is left as it is: "
					"remove it, or export into another folder\n";
	RunResult a = run({"-a", "out", "lib"});
	EXPECT_EQ(a.status, 1);
	EXPECT_EQ(a.out.find("b.hfe ->"), std::string::npos) << a.out;
	EXPECT_NE(a.err.find(passed_over), std::string::npos) << a.err;
	EXPECT_EQ(tree(dir.file("out/b.hfe")), mine);
	EXPECT_FALSE(tree(dir.file("out/c.imd")).empty());

	Files out = tree(dir.file("out"));
	RunResult again = run({"-a", "out", "lib"});
	EXPECT_EQ(again.status, 1);
	EXPECT_EQ(again.out, "");
	EXPECT_NE(again.err.find(passed_over), std::string::npos) << again.err;
	EXPECT_EQ(tree(dir.file("out")), out);
}

TEST_F(Library, NoPathsGiveTheHeaderAlone)
{
	RunResult c = run({"-c"});
	EXPECT_EQ(c.out, HEADER);
	EXPECT_EQ(c.status, 0);
	RunResult missing = run({"-c", "lib/none.img"});
	EXPECT_EQ(missing.out, HEADER);
	EXPECT_EQ(missing.err, "tonerip: lib/none.img: " + std::string(std::strerror(ENOENT)) + "\n");
	EXPECT_EQ(missing.status, 1);
	write_text(dir.file("file"), "");
	RunResult not_folder = run({"-a", "file", "lib/a.img"});
	EXPECT_EQ(not_folder.err, "tonerip: file: " + std::string(std::strerror(ENOTDIR)) + "\n");
	EXPECT_EQ(not_folder.status, 1);
}

} // namespace
