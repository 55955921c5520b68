// A library run reads its files side by side, each read once: what the
// catalogue says of it, a fingerprint of its raw image and, for -a, its
// export into a temporary folder.  Then, in one thread and in the files'
// order, disks of the same raw image are made one, each disk folder is
// named and the temporary folder gets that name.  Only what the catalogue
// needs is kept of a disk, so that memory holds the images of the threads
// at work, whatever the library's size.
#include "cli/library.hpp"

#include "cli/diagnostic.hpp"
#include "cli/extraction.hpp"
#include "cli/image_file.hpp"
#include "cli/library_walk.hpp"
#include "cli/output_file.hpp"
#include "cli/progress.hpp"
#include "cli/side_by_side.hpp"
#include "cli/stdio_file.hpp"
#include "export/catalogue.hpp"
#include "export/damage_report.hpp"
#include "export/disk_folders.hpp"
#include "export/export_names.hpp"
#include "export/operands.hpp"
#include "image/decode_image.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

// FNV-1a over the raw image's 64-bit words, in four lanes that the
// processor multiplies side by side: disks are compared byte by byte only
// where their lengths and fingerprints agree.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3;
constexpr std::size_t WORD_BYTES = 8;
constexpr std::size_t LANES = 4;

constexpr const char *FOLDER_THERE = "there is a folder of this name already, which is left as it is: remove "
				     "it, or export into another folder";

// In the host's byte order: a fingerprint is never kept or sent.
std::uint64_t word_at(std::span<const std::uint8_t> bytes, std::size_t at)
{
	std::uint64_t word;
	std::memcpy(&word, bytes.data() + at, WORD_BYTES);
	return word;
}

std::uint64_t fingerprint(std::span<const std::uint8_t> image)
{
	std::uint64_t lane[LANES] = {FNV_OFFSET, FNV_OFFSET + 1, FNV_OFFSET + 2, FNV_OFFSET + 3};
	std::size_t i = 0;
	for (; i + LANES * WORD_BYTES <= image.size(); i += LANES * WORD_BYTES)
		for (std::size_t k = 0; k < LANES; k++)
			lane[k] = (lane[k] ^ word_at(image, i + k * WORD_BYTES)) * FNV_PRIME;
	std::uint64_t h = lane[0];
	for (std::size_t k = 1; k < LANES; k++)
		h = (h ^ lane[k]) * FNV_PRIME;
	for (; i < image.size(); i++)
		h = (h ^ image[i]) * FNV_PRIME;
	return h;
}

using Fingerprint = std::pair<std::size_t, std::uint64_t>; // length, hash

// What reading one file (or set) found, and for -a where it was written.
struct DiskRead {
	std::string path; // as the catalogue shows it
	std::string file; // what to read it from again
	bool is_disk = false;
	CatalogueDisk disk;
	Fingerprint print{};
	std::string said;      // the diagnostics of its reading
	std::string temporary; // -a: the folder its files went into, empty for none
	std::string export_said;
	bool export_failed = false;
};

// The fingerprints a thread has begun to export, each with the first
// input of it: a later input of the same one is most likely the same disk
// and is not written, unless the check in order finds that it is not.
struct Claims {
	std::mutex lock;
	std::map<Fingerprint, std::size_t> first;

	// Whether input i is the first of its fingerprint so far.
	bool claim(const Fingerprint &print, std::size_t i)
	{
		std::lock_guard<std::mutex> hold(lock);
		auto [at, added] = first.emplace(print, i);
		if (!added && i < at->second)
			at->second = i;
		return added || at->second == i;
	}
};

// A disk of the catalogue: where it was found, and its read.
struct LibraryDisk {
	CataloguePlace place;
	DiskRead read;
};

// The run's state on the thread that hands the reads on in order.
struct Run {
	const LibrarySettings &settings;
	Progress progress;
	std::vector<LibraryDisk> disks;
	std::map<Fingerprint, std::vector<std::size_t>> seen; // of disks
	DiskFolderNames folders = first_disk_folder();
	int failures = 0;
};

// The disks of a library keep every thread busy: each one's tracks are
// decoded on the thread that reads it.
constexpr unsigned ONE_THREAD = 1;

// Reads the file as tonerip -l does, its diagnostics into said; false
// when it gave no raw image.
bool load_disk(const std::string &file, const char *progname, std::vector<std::uint8_t> &image,
	       DiskDamage &damage, std::string &said)
{
	capture_diagnostics(&said);
	errno = 0;
	LoadResult loaded = load_image(file.c_str(), progname, ONE_THREAD, image, damage);
	if (loaded == IMAGE_UNREADABLE)
		print_diagnostic(progname, file, std::strerror(errno != 0 ? errno : ENOENT));
	capture_diagnostics(nullptr);
	return loaded == IMAGE_LOADED;
}

std::string captured_diagnostic(const char *progname, const std::string &name, std::string_view reason)
{
	std::string line;
	capture_diagnostics(&line);
	print_diagnostic(progname, name, reason);
	capture_diagnostics(nullptr);
	return line;
}

// Removes a temporary disk folder and the files in it.
void remove_temporary_folder(const std::string &folder)
{
	std::vector<FolderEntry> entries;
	list_folder(folder.c_str(), entries);
	for (const FolderEntry &e : entries)
		remove_entry(joined_path(folder, e.name).c_str());
	remove_folder(folder.c_str());
}

// A text file of the folder, written as a tone's file is and put in
// place of an earlier one.  Returns 0, or an errno value.
int write_text_file(const std::string &folder, const char *name, const std::string &text)
{
	OutputFile out;
	if (int err = open_output(out, folder.c_str()); err != 0)
		return err;
	errno = 0;
	int err = std::fwrite(text.data(), 1, text.size(), out.stream) == text.size() ? 0 : errno_or_eio();
	if (err == 0 && std::fflush(out.stream) != 0)
		err = errno_or_eio();
	return finish_output(out, err, joined_path(folder, name), Replace::FILES_AND_LINKS);
}

// Writes what tonerip -x FILE 11-48 writes into a new temporary folder
// under DIR, through the command line's own export of a tone, and the
// disk's damage report.
void export_to_temporary(DiskRead &r, std::span<const std::uint8_t> image,
			 std::span<const DamagedSector> damage, const LibrarySettings &settings)
{
	if (int err = make_temporary_folder(settings.export_folder, r.temporary); err != 0) {
		r.temporary.clear();
		r.export_said =
			captured_diagnostic(settings.progname, settings.export_folder, std::strerror(err));
		r.export_failed = true;
		return;
	}
	if (!r.disk.listed)
		return; // -x writes nothing either
	ExtractionSettings x{.image_path = r.path.c_str(),
			     .raw_mode = settings.raw_mode,
			     .smpl_chunk = settings.smpl_chunk,
			     .progname = settings.progname,
			     .folder = r.temporary.c_str()};
	capture_diagnostics(&r.export_said);
	r.export_failed = extract_tone_range(image, damage, r.disk.dir, 0, LAST_SLOT, x) != 0;
	capture_diagnostics(nullptr);
	// Beside the files of a damaged disk, what -l and -x say of it, of the
	// file by its own name, as the page's ZIP has it.
	ExportSwitches switches{.raw_mode = settings.raw_mode, .windows_names = windows_file_names()};
	std::string report = damage_report(settings.progname, path_base_name(r.path),
					   ExportDisk{image, damage, r.disk.dir}, switches);
	if (report.empty())
		return;
	if (int err = write_text_file(r.temporary, DAMAGE_REPORT_NAME, report); err != 0) {
		r.export_said += captured_diagnostic(
			settings.progname, joined_path(r.temporary, DAMAGE_REPORT_NAME), std::strerror(err));
		r.export_failed = true;
	}
}

DiskRead read_disk_file(const std::string &path, const std::string &file, std::size_t input,
			const LibrarySettings &settings, Claims &claims)
{
	DiskRead r;
	r.path = path;
	r.file = file;
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (!load_disk(file, settings.progname, image, damage, r.said))
		return r;
	r.disk = catalogue_disk(image, damage);
	if (r.disk.type == DISK_UNKNOWN) {
		r.said += captured_diagnostic(settings.progname, path, not_a_disk_reason());
		return r;
	}
	r.is_disk = true;
	r.print = {image.size(), fingerprint(image)};
	if (settings.export_folder != nullptr && claims.claim(r.print, input))
		export_to_temporary(r, image, damage, settings);
	return r;
}

// Whether the first file of a set's names holds a KryoFlux stream; if
// not, each of its files is read as what it holds.
bool holds_stream(const std::string &file)
{
	UniqueFile in(std::fopen(file.c_str(), "rb"));
	if (!in)
		return true; // the read of the set says why
	std::vector<std::uint8_t> bytes(kryoflux_file_limit());
	bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
	return !kryoflux_set_of(file, bytes).empty();
}

std::vector<DiskRead> read_input(const LibraryInput &input, std::size_t i, const LibrarySettings &settings,
				 Claims &claims)
{
	if (input.set && !holds_stream(input.files.front())) {
		std::vector<DiskRead> reads;
		for (const std::string &f : input.files)
			reads.push_back(read_disk_file(f, f, i, settings, claims));
		return reads;
	}
	return {read_disk_file(input.path, input.files.front(), i, settings, claims)};
}

bool same_image(const std::string &a, const std::string &b, const char *progname)
{
	std::vector<std::uint8_t> first, second;
	DiskDamage damage;
	std::string said;
	return load_disk(a, progname, first, damage, said) && load_disk(b, progname, second, damage, said) &&
	       first == second;
}

void say(Run &run, const std::string &text)
{
	if (text.empty())
		return;
	clear_progress(run.progress);
	flush_standard_output();
	std::fputs(text.c_str(), stderr);
}

// The earlier disk of the same raw image, or nullptr.
LibraryDisk *earlier_copy(Run &run, const DiskRead &r)
{
	for (std::size_t d : run.seen[r.print])
		if (same_image(run.disks[d].read.file, r.file, run.settings.progname))
			return &run.disks[d];
	return nullptr;
}

// Gives the disk's temporary folder its own name, unless something has
// that name already.
void place_disk_folder(Run &run, LibraryDisk &d)
{
	DiskRead &r = d.read;
	const char *progname = run.settings.progname;
	const std::string final = joined_path(run.settings.export_folder, d.place.folder);
	if (r.temporary.empty() && !r.export_failed) { // passed over as a likely copy, yet no copy
		std::vector<std::uint8_t> image;
		DiskDamage damage;
		if (load_disk(r.file, progname, image, damage, r.export_said))
			export_to_temporary(r, image, damage, run.settings);
		else
			r.export_failed = true;
	}
	if (r.temporary.empty()) { // it could not be read again, or no folder made
		say(run, r.export_said);
		run.failures++;
		return;
	}
	int err = path_taken(final.c_str()) ? EEXIST
					    : move_folder_into_place(r.temporary.c_str(), final.c_str());
	if (err != 0) {
		remove_temporary_folder(r.temporary);
		say(run,
		    captured_diagnostic(progname, final, err == EEXIST ? FOLDER_THERE : std::strerror(err)));
		run.failures++;
		return;
	}
	clear_progress(run.progress);
	bool terminal = is_terminal(stdout);
	std::printf("%s -> %s\n", shown_name(d.place.path, terminal).c_str(),
		    shown_name(final, terminal).c_str());
	say(run, r.export_said);
	run.failures += r.export_failed ? 1 : 0;
}

// One read, in the library's order: a refusal, a copy of an earlier disk,
// or a disk of its own.
void hand_on(Run &run, DiskRead &r)
{
	say(run, r.said);
	if (!r.is_disk) {
		run.failures++;
		return;
	}
	if (LibraryDisk *first = earlier_copy(run, r)) {
		first->place.other_paths.push_back(r.path);
		if (!r.temporary.empty())
			remove_temporary_folder(r.temporary);
		return;
	}
	run.seen[r.print].push_back(run.disks.size());
	std::string folder = next_disk_folder(run.folders, export_folder_name(r.path, windows_file_names()));
	run.disks.push_back(LibraryDisk{CataloguePlace{r.path, folder, {}}, std::move(r)});
	if (run.settings.export_folder != nullptr)
		place_disk_folder(run, run.disks.back());
}

std::string catalogue_text(const std::vector<LibraryDisk> &disks, bool terminal)
{
	std::string text = catalogue_header();
	for (const LibraryDisk &d : disks)
		text += catalogue_lines(d.place, d.read.disk, terminal);
	return text;
}

// DIR, made when it is missing.
bool make_export_folder(const LibrarySettings &settings)
{
	int err = make_folder(settings.export_folder);
	if (err == 0 || (err == EEXIST && is_folder(settings.export_folder)))
		return true;
	print_diagnostic(settings.progname, settings.export_folder,
			 std::strerror(err == EEXIST ? ENOTDIR : err));
	return false;
}

} // namespace

int run_library(const LibrarySettings &settings, const std::vector<std::string> &paths)
{
	if (settings.export_folder != nullptr && !make_export_folder(settings))
		return 1;
	Run run{settings, Progress{}, {}, {}, first_disk_folder(), 0};
	std::vector<LibraryInput> inputs =
		library_inputs(paths, settings.export_folder, settings.progname, run.failures);
	run.progress = start_progress(settings.progname, inputs.size(), " disks read");

	std::vector<std::vector<DiskRead>> found(inputs.size());
	Claims claims;
	side_by_side(
		inputs.size(), threads_wanted(),
		[&](std::size_t i) { found[i] = read_input(inputs[i], i, settings, claims); },
		[&](std::size_t i) {
			for (DiskRead &r : found[i])
				hand_on(run, r);
			found[i].clear();
		},
		[&](std::size_t done) { show_progress(run.progress, done); });
	clear_progress(run.progress);

	if (settings.export_folder == nullptr) {
		std::fputs(catalogue_text(run.disks, is_terminal(stdout)).c_str(), stdout);
		return run.failures != 0 ? 1 : 0;
	}
	std::string catalogue = catalogue_text(run.disks, false);
	if (int err = write_text_file(settings.export_folder, CATALOGUE_FILE_NAME, catalogue); err != 0) {
		print_diagnostic(settings.progname, joined_path(settings.export_folder, CATALOGUE_FILE_NAME),
				 std::strerror(err));
		run.failures++;
	}
	return run.failures != 0 ? 1 : 0;
}
