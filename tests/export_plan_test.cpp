// The plan of an export: which tones it writes, under which names, with
// which warning, for the switches.
#include "export/damage_report.hpp"
#include "export/export_plan.hpp"
#include "image/disk_image.hpp"
#include "image_builder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Segment 2 of bank A begins at cylinder 12 head 0 sector 1, segment 3
// at cylinder 14 head 0, segment 4 at cylinder 16 head 0.
const DamagedSector RAW_RUN_SECTOR{12, 0, 5, DAMAGE_CRC_ERROR, false, "data CRC error"};
const DamagedSector LOST_SECTOR{14, 0, 1, DAMAGE_MISSING, false, "missing"};
const DamagedSector CRC_SECTOR{16, 0, 1, DAMAGE_CRC_ERROR, false, "data CRC error"};

// A disk of one of each: a sound tone, one that must take its second
// name, a subtone, one whose segments lie past the image (its name
// stays free for the next of that name), one whose damage lies past its
// end point, one whose two names earlier tones took, one of which no
// sector was read (of its whole segment, one), and one whose only sector
// was read with a CRC error.
class Plan : public testing::Test {
protected:
	void SetUp() override
	{
		add(0, ToneFields{.name = "A", .end_point = 1});
		add(1, ToneFields{.name = "A", .end_point = 1});
		add(2, ToneFields{.name = "A", .subtone = 1, .end_point = 1});
		set_tone(img, 3,
			 ToneFields{.name = "FAR", .wave_bank = 1, .segment_top = 200, .end_point = 1});
		add(4, ToneFields{.name = "FAR", .end_point = 1});
		add(5, ToneFields{.name = "17A", .segment_top = 2, .end_point = 1});
		add(6, ToneFields{.name = "A", .end_point = 1});
		add(7, ToneFields{.name = "A", .segment_top = 3, .end_point = 1});
		add(8, ToneFields{.name = "CRC", .segment_top = 4, .end_point = 1});
		ASSERT_TRUE(load_directory(img, dir));
	}

	void add(int slot, const ToneFields &tone)
	{
		set_tone(img, slot, tone);
		cover_tone(img, tone);
	}

	ExportDisk disk() const { return ExportDisk{img, damage, dir}; }

	DiskImageBytes img = blank_image();
	DiskDamage damage{RAW_RUN_SECTOR, LOST_SECTOR, CRC_SECTOR};
	DiskDirectory dir{};
};

struct Planned {
	int slot;
	std::string file_name;
	bool written;
	std::string reason;
	std::string warning;
	bool operator==(const Planned &) const = default;
};

std::vector<Planned> planned(const std::vector<TonePlan> &plans)
{
	std::vector<Planned> out;
	for (const TonePlan &p : plans)
		out.push_back(Planned{p.slot, p.file_name, p.written, p.reason, p.warning});
	return out;
}

void PrintTo(const Planned &p, std::ostream *os)
{
	*os << p.slot << " '" << p.file_name << "' " << p.written << " '" << p.reason << "' '" << p.warning
	    << "'";
}

TEST_F(Plan, AWholeExportIntoAFreshFolder)
{
	const std::string past = "image too short";
	const std::string warning = "tone 16 (17A.wav): cylinder 12 head 0 sector 5: data CRC error";
	const std::string lost = "its one sector could not be read";
	const std::string crc = "tone 21 (CRC.wav): cylinder 16 head 0 sector 1: data CRC error";
	for (bool raw : {false, true}) {
		std::vector<Planned> want = {
			{0, "A.wav", true, "", ""},
			{1, "12A.wav", true, "", ""},
			{3, "FAR.wav", false, past, ""},
			{4, "FAR.wav", true, "", ""},
			{5, "17A.wav", true, "", raw ? warning : ""},
			{6, "", false, "", ""},
			raw ? Planned{7, "18A.wav", true, "",
				      "tone 18 (18A.wav): cylinder 14 head 0 sector 1: missing"}
			    : Planned{7, "18A.wav", false, lost, "tone 18 (18A.wav): not written: " + lost},
			{8, "CRC.wav", true, "", crc},
		};
		EXPECT_EQ(planned(plan_export(disk(), ExportSwitches{.raw_mode = raw})), want)
			<< "raw " << raw;
	}
}

// The shell says which names are taken, asked when the tone is planned;
// a slot of no original tone has no plan.
TEST_F(Plan, OneToneAsTheShellsFolderHasIt)
{
	std::vector<std::string> asked;
	NameFree first_taken = [&](const std::string &name) {
		asked.push_back(name);
		return name != "A.wav";
	};
	std::optional<TonePlan> p = plan_tone(disk(), 0, ExportSwitches{}, first_taken);
	ASSERT_TRUE(p.has_value());
	EXPECT_EQ(p->file_name, "11A.wav");
	EXPECT_TRUE(p->written);
	EXPECT_EQ(asked, (std::vector<std::string>{"A.wav", "11A.wav"}));

	NameFree all_free = [](const std::string &) { return true; };
	for (int slot : {-1, 2, 9, TONE_SLOTS})
		EXPECT_FALSE(plan_tone(disk(), slot, ExportSwitches{}, all_free).has_value()) << slot;
}

// The report holds the disk's warning, then the lines of the tones as
// the command line gives them: of the disk's damage by the image's name,
// of a file it lacks by the file's.  A sound disk has none.
TEST_F(Plan, TheDamageReport)
{
	EXPECT_EQ(damage_report("tonerip", "d.hfe", disk(), ExportSwitches{}),
		  "tonerip: d.hfe: 3 damaged sectors, the first cylinder 12 head 0 sector 5: data CRC error\n"
		  "tonerip: FAR.wav: image too short\n"
		  "tonerip: d.hfe: tone 18 (18A.wav): not written: its one sector could not be read\n"
		  "tonerip: d.hfe: tone 21 (CRC.wav): cylinder 16 head 0 sector 1: data CRC error\n");

	DiskImageBytes sound = blank_image();
	ToneFields tone{.name = "A", .end_point = 1};
	set_tone(sound, 0, tone);
	cover_tone(sound, tone);
	DiskDirectory d{};
	ASSERT_TRUE(load_directory(sound, d));
	EXPECT_EQ(damage_report("tonerip", "d.img", ExportDisk{sound, {}, d}, ExportSwitches{}), "");
}

TEST(DiskReading, KindAndDirectoryOrWhyNot)
{
	DiskImageBytes whole = blank_image("S550");
	DiskReading r = read_disk(whole);
	EXPECT_EQ(r.type, DISK_S550);
	EXPECT_TRUE(r.dir.has_value());

	DiskImageBytes cut(whole.begin(), whole.end() - 1);
	r = read_disk(cut);
	EXPECT_EQ(r.type, DISK_S550);
	EXPECT_FALSE(r.dir.has_value());

	r = read_disk(blank_image("ABCD"));
	EXPECT_EQ(r.type, DISK_UNKNOWN);
	EXPECT_FALSE(r.dir.has_value());
}

} // namespace
