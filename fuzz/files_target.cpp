// Fuzz target of the file system's part: the input is a small disk image,
// raw or in a container.  It is listed and exported in every mode through
// the program's own dispatch, each pass in a fresh scratch folder, and
// every pass is held to the plain reference: the exact standard output and
// error, the exit status, and the names and bytes of every file in the
// folder afterwards, with names taken, files replaced and a file-size
// limit.  The bytes of each file are the core target's business; here an
// input whose tones would render much is left out of the corpus.
//
// A container is decoded for the reference with the program's own
// decoder, which has round-trip tests of its own against the test
// encoder: what this target holds it to is that a disk is refused, with
// its reason, exactly when the reference's own rule of the sectors that
// cannot be spared says so, and that any other is treated exactly as a
// raw image of its bytes, with a warning for the listing and for each
// tone whose samples lie in a damaged sector, which the reference finds.
#include "fuzz_support.hpp"
#include "reference.hpp"

#include "image/container/container.hpp"
#include "image/container/image_formats.hpp"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <span>

namespace {

constexpr const char *IMAGE = "disk.img";
constexpr const char *IMAGE_FROM_SCRATCH = "../disk.img";
constexpr const char *EVERY_SLOT = "11-48";
// Appended to the files a replacing pass starts from, so that a file
// written over without being cut to its new length would show.
constexpr const char *STALE_TAIL = "stale tail, longer than any header";

// As in the core target: an input whose tones would render more is left
// out of the corpus (seven passes write each tone some twice over).
constexpr std::size_t RENDER_BUDGET = std::size_t{1} << 20;

// A raw tone of one segment fits exactly; two do not.
constexpr long ONE_SEGMENT_FILE = 44 + 2 * 12288;

struct Pass {
	const char *what;
	bool raw;
	bool overwrite;
	bool after_first; // starts from the first export's files
	long size_limit;  // -1: none
	bool smpl = false;
};

// The first export takes the first names; the second, from its files,
// takes the second names and then nothing; the replacing ones start from
// the first's files made longer.  Raw mode gets a fresh folder too, and
// there a file-size limit makes the longer files fail.  With -s, in both
// modes, every file gets its key and loop behind the samples.
constexpr Pass PASSES[] = {
	{"-x", false, false, false, -1},
	{"-x again", false, false, true, -1},
	{"-X", false, true, true, -1},
	{"-r -x under a file-size limit", true, false, false, ONE_SEGMENT_FILE},
	{"-r -X", true, true, true, -1},
	{"-s -x", false, false, false, -1, true},
	{"-r -s -X", true, true, true, -1, true},
};

std::vector<std::string> words_of(const Pass &p)
{
	std::vector<std::string> words{"tonerip"};
	if (p.raw)
		words.push_back("-r");
	if (p.smpl)
		words.push_back("-s");
	words.push_back(p.overwrite ? "-X" : "-x");
	words.push_back(IMAGE_FROM_SCRATCH);
	words.push_back(EVERY_SLOT);
	return words;
}

FileMap lengthened(const FileMap &files, bool overwrite)
{
	FileMap longer(files);
	if (overwrite)
		for (auto &[name, bytes] : longer)
			bytes += STALE_TAIL;
	return longer;
}

// A damaged container: the listing ends with status 2, each export with
// 1, all with the one line that says why, and nothing is written.
void expect_refused(const CapturedRun &listing, const FileMap &after, const std::string &said)
{
	expect_run("-l", listing, "", said, 2);
	expect_files("-l", after, {});
	FileMap left;
	for (const Pass &p : PASSES) {
		FileMap before{{"OLD.wav", "an earlier file"}};
		CapturedRun run = run_in_scratch(words_of(p), before, left, {}, p.size_limit);
		expect_run(p.what, run, "", said, 1);
		expect_files(p.what, left, before);
	}
	expect_parent_holds({IMAGE});
}

// Where each damaged sector lies in the raw image, and what the decoder
// says of it.
std::vector<DamagedBytes> damaged_bytes(const DiskDamage &sectors)
{
	std::vector<DamagedBytes> damage;
	for (const DamagedSector &d : sectors)
		damage.push_back(
			{static_cast<std::size_t>(4608 * (2 * d.cylinder + d.head) + 512 * (d.sector - 1)),
			 damage_text(d), d.why == DAMAGE_CRC_ERROR});
	return damage;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	enter_parent_folder();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	std::span<const std::uint8_t> image(data, size);
	if (expected_render_bytes(image) > RENDER_BUDGET)
		return -1;
	{
		std::ofstream out(IMAGE, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
		if (!out)
			fail("cannot write the image");
	}

	FileMap after;
	CapturedRun run = run_in_scratch({"tonerip", "-l", IMAGE_FROM_SCRATCH}, {}, after);
	std::vector<std::uint8_t> decoded;
	std::vector<DamagedBytes> damage;
	std::string said_of_damage;
	const std::string lead = "tonerip: " + std::string(IMAGE_FROM_SCRATCH) + ": ";
	if (image_format_of(image).kind != CONTAINER_RAW) {
		std::string error;
		Result<DiskLayout> r = decode_container(image);
		if (!r.ok()) {
			error = r.reason();
		} else {
			decoded = std::move(r.value().raw);
			damage = damaged_bytes(r.value().damage);
			error = expected_refusal(damage, image_format_of(image).kind == CONTAINER_SCP);
		}
		if (!error.empty()) {
			expect_refused(run, after, lead + error + "\n");
			return 0;
		}
		image = decoded;
		if (!damage.empty())
			said_of_damage =
				lead + std::to_string(damage.size()) +
				(damage.size() == 1 ? " damaged sector: " : " damaged sectors, the first ") +
				damage[0].text + "\n";
	}
	ExpectedRun want = expected_listing(image);
	expect_run("-l", run, want.out, want.err + said_of_damage, 0);
	expect_files("-l", after, {});

	FileMap first;
	for (const Pass &p : PASSES) {
		FileMap before = p.after_first ? lengthened(first, p.overwrite) : FileMap{};
		run = run_in_scratch(words_of(p), before, after, {}, p.size_limit);
		want = expected_export(image, ExportSetting{.raw = p.raw,
							    .overwrite = p.overwrite,
							    .smpl = p.smpl,
							    .before = before,
							    .size_limit = p.size_limit,
							    .damage = damage,
							    .image_name = IMAGE_FROM_SCRATCH});
		expect_run(p.what, run, want.out, want.err, want.status);
		expect_files(p.what, after, want.files);
		if (&p == &PASSES[0])
			first = after;
	}
	expect_parent_holds({IMAGE});
	return 0;
}
