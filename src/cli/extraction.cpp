// Extraction: walks the operands and writes each selected original tone as
// a 16-bit mono WAV file in the current directory.
#include "cli/extraction.hpp"

#include "cli/diagnostic.hpp"
#include "cli/files_written.hpp"
#include "cli/image_file.hpp"
#include "cli/output_file.hpp"
#include "cli/side_by_side.hpp"
#include "cli/stdio_file.hpp"
#include "export/export_plan.hpp"
#include "export/operands.hpp"
#include "export/tone_wav.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Under -X a name is taken only by the image being read and by a file
// that this run wrote for another slot: one run never replaces its input
// or its own work.  Anything else of the name, from before the run or
// this slot's own file from earlier in it, is replaced.
bool free_to_replace(const std::string &name, int slot, const RunFiles *files)
{
	FileIdentity id;
	if (files == nullptr || !name_identity(name, Links::OWN, id))
		return true;
	if (files->image_known && id == files->image)
		return false;
	int writer = slot_written_to(files->written, id);
	return writer == NOT_WRITTEN || writer == slot;
}

// The path of a file of that name where the run writes.
std::string output_path(const std::string &name, const ExtractionSettings &settings)
{
	return settings.folder != nullptr ? joined_path(settings.folder, name) : name;
}

// Without -X a name is free where nothing has it.
bool name_free(const std::string &name, int slot, const ExtractionSettings &settings, const RunFiles *files)
{
	if (!settings.overwrite)
		return !path_taken(output_path(name, settings).c_str());
	return free_to_replace(name, slot, files);
}

int report_failure(const ExtractionSettings &settings, const std::string &name, const char *reason)
{
	print_diagnostic(settings.progname, name, reason);
	return 1;
}

// Writes the tone's WAV file to a temporary file and moves it into place
// under the name once it is complete; a file that could not be finished
// is removed.  Returns 0, or an errno value.
int write_tone_file(const std::string &name, const ToneRecord &t, std::span<const std::uint8_t> run,
		    const ExtractionSettings &settings)
{
	OutputFile out;
	if (int err = open_output(out, settings.folder); err != 0)
		return err;
	// The blocks are large already: through the stream's own buffer each
	// would cost two writes and a copy.
	std::setvbuf(out.stream, nullptr, _IONBF, 0);

	auto write_block = [&out](std::span<const std::uint8_t> block) {
		return std::fwrite(block.data(), 1, block.size(), out.stream) == block.size() ? 0 : 1;
	};
	int err = 0;
	errno = 0;
	ToneWavOptions options{.raw_mode = settings.raw_mode, .loop_and_key = settings.smpl_chunk};
	if (render_tone_wav(t, run, options, write_block) != 0)
		err = errno_or_eio();
	// Some C libraries report a failed final flush only here, not from
	// fclose, so the flush is checked on its own.
	if (err == 0 && std::fflush(out.stream) != 0)
		err = errno_or_eio();
	return finish_output(out, err, output_path(name, settings),
			     settings.overwrite ? Replace::FILES_AND_LINKS : Replace::NEVER);
}

// Exports one slot, passing over empty slots, subtones, slots outside the
// directory and tones whose both names are taken.  Returns 0, or 1 when
// the tone was announced but its file could not be written, or was
// written with samples from damaged sectors (a warning says which).
int extract_tone(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		 const DiskDirectory &dir, int slot, const ExtractionSettings &settings, RunFiles *files)
{
	ExportDisk disk{image, damage, dir};
	ExportSwitches switches{.raw_mode = settings.raw_mode, .windows_names = windows_file_names()};
	std::optional<TonePlan> plan = plan_tone(disk, slot, switches, [&](const std::string &name) {
		return name_free(name, slot, settings, files);
	});
	if (!plan || plan->file_name.empty())
		return 0;

	const std::string &name = plan->file_name;
	if (settings.folder == nullptr) {
		std::printf("%s -> %s\n", tone_number_text(slot).c_str(),
			    shown_name(name, is_terminal(stdout)).c_str());
		// The line is out before the file exists, so the log of an
		// interrupted run names every file it left.
		flush_standard_output();
	}

	// A tone of which the disk gave nothing is told of as damage of the
	// disk; one whose segments the image lacks, by the file it lacks.
	if (!plan->written && !plan->warning.empty())
		return report_failure(settings, settings.image_path, plan->warning.c_str());
	if (!plan->written)
		return report_failure(settings, name, plan->reason.c_str());
	int err = write_tone_file(name, dir.tones[slot], tone_wave_run(image, dir.tones[slot]), settings);
	if (err != 0)
		return report_failure(settings, name, std::strerror(err));
	// Only -X asks which tone a file was written for.
	if (settings.overwrite && files != nullptr)
		remember_written(files->written, name, slot);
	if (plan->warning.empty())
		return 0;
	print_diagnostic(settings.progname, settings.image_path, plan->warning);
	return 1;
}

} // namespace

int extract_tone_range(std::span<const std::uint8_t> image, std::span<const DamagedSector> damage,
		       const DiskDirectory &dir, int first, int last, const ExtractionSettings &settings,
		       RunFiles *files)
{
	int failed = 0;

	// Only slots inside the directory can export anything, so the walk
	// is clipped to them and a huge range ends at once.
	for (int s = std::max(first, 0); s <= std::min(last, LAST_SLOT); s++)
		failed += extract_tone(image, damage, dir, s, settings, files);
	return failed;
}

int run_extraction(const ExtractionSettings &settings, int argc, char *const argv[], int first_operand)
{
	if (settings.image_path == nullptr)
		return 1;
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (load_image(settings.image_path, settings.progname, threads_wanted(), image, damage) !=
	    IMAGE_LOADED)
		return 1;
	DiskReading disk = read_disk(image);
	if (!disk.dir)
		return 1;

	RunFiles files;
	files.image_known = name_identity(settings.image_path, Links::FOLLOWED, files.image);
	int failed = 0;
	for (int i = first_operand; i < argc; i++) {
		SlotRange slots = operand_slots(argv[i]);
		failed += extract_tone_range(image, damage, *disk.dir, slots.first, slots.last, settings,
					     &files);
	}
	return failed != 0 ? 1 : 0;
}
