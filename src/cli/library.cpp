// A library run in three steps.  The files are read side by side, each
// for what the catalogue says of it and a fingerprint of its raw image;
// only that is kept, so that memory holds one image per thread whatever
// the library's size.  Then, in one thread and in order, disks of the
// same raw image are made one and the folders named.  Last, for -a, each
// disk is read again and exported side by side into a folder of its own.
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
#include "export/disk_folders.hpp"
#include "export/tone_export.hpp"
#include "image/decode_image.hpp"
#include "image/shown_name.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace {

// FNV-1a over the raw image: disks are compared byte by byte only where
// their lengths and fingerprints agree.
constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3;

std::uint64_t fingerprint(std::span<const std::uint8_t> image)
{
	std::uint64_t h = FNV_OFFSET;
	for (std::uint8_t b : image)
		h = (h ^ b) * FNV_PRIME;
	return h;
}

// What reading one file (or set) found.
struct DiskRead {
	std::string path; // as the catalogue shows it
	std::string file; // what to read it from again
	bool is_disk = false;
	CatalogueDisk disk;
	std::size_t image_bytes = 0;
	std::uint64_t fingerprint = 0;
	std::string said; // its diagnostics
};

// A disk of the catalogue: its first read, and where it was found.
struct LibraryDisk {
	std::size_t read;
	CataloguePlace place;
};

// What exporting one disk did.
struct DiskExport {
	std::string announced; // its line for standard output
	std::string said;
	bool failed = false;
};

// Reads the file as tonerip -l does, its diagnostics into said; false
// when it gave no raw image.
bool load_disk(const std::string &file, const char *progname, std::vector<std::uint8_t> &image,
	       DiskDamage &damage, std::string &said)
{
	capture_diagnostics(&said);
	errno = 0;
	LoadResult loaded = load_image(file.c_str(), progname, image, damage);
	if (loaded == IMAGE_UNREADABLE)
		print_diagnostic(progname, file, std::strerror(errno != 0 ? errno : ENOENT));
	capture_diagnostics(nullptr);
	return loaded == IMAGE_LOADED;
}

DiskRead read_disk(const std::string &path, const std::string &file, const char *progname)
{
	DiskRead r;
	r.path = path;
	r.file = file;
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (!load_disk(file, progname, image, damage, r.said))
		return r;
	if (detect_disk_type(image) == DISK_UNKNOWN) {
		capture_diagnostics(&r.said);
		print_diagnostic(progname, path, not_a_disk_reason());
		capture_diagnostics(nullptr);
		return r;
	}
	r.is_disk = true;
	r.disk = catalogue_disk(image, damage);
	r.image_bytes = image.size();
	r.fingerprint = fingerprint(image);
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

std::vector<DiskRead> read_input(const LibraryInput &input, const char *progname)
{
	if (input.set && !holds_stream(input.files.front())) {
		std::vector<DiskRead> reads;
		for (const std::string &f : input.files)
			reads.push_back(read_disk(f, f, progname));
		return reads;
	}
	return {read_disk(input.path, input.files.front(), progname)};
}

bool same_image(const std::string &a, const std::string &b, const char *progname)
{
	std::vector<std::uint8_t> first, second;
	DiskDamage damage;
	std::string said;
	return load_disk(a, progname, first, damage, said) && load_disk(b, progname, second, damage, said) &&
	       first == second;
}

void say(Progress &progress, const std::string &text)
{
	if (text.empty())
		return;
	clear_progress(progress);
	flush_standard_output();
	std::fputs(text.c_str(), stderr);
}

// Reads every input side by side; their diagnostics are written in order.
std::vector<DiskRead> read_all(const std::vector<LibraryInput> &inputs, const LibrarySettings &settings,
			       int &failures)
{
	std::vector<std::vector<DiskRead>> found(inputs.size());
	std::vector<DiskRead> reads;
	Progress progress = start_progress(settings.progname, inputs.size(), " disks read");
	side_by_side(
		inputs.size(), library_threads(),
		[&](std::size_t i) { found[i] = read_input(inputs[i], settings.progname); },
		[&](std::size_t i) {
			for (DiskRead &r : found[i]) {
				say(progress, r.said);
				failures += r.is_disk ? 0 : 1;
				reads.push_back(std::move(r));
			}
			found[i].clear();
		},
		[&](std::size_t done) { show_progress(progress, done); });
	clear_progress(progress);
	return reads;
}

// The disks of the reads, those of one raw image made one at the first.
std::vector<LibraryDisk> distinct_disks(const std::vector<DiskRead> &reads, const char *progname)
{
	std::vector<LibraryDisk> disks;
	std::map<std::pair<std::size_t, std::uint64_t>, std::vector<std::size_t>> seen; // of disks
	for (std::size_t i = 0; i < reads.size(); i++) {
		const DiskRead &r = reads[i];
		if (!r.is_disk)
			continue;
		std::vector<std::size_t> &alike = seen[{r.image_bytes, r.fingerprint}];
		bool same = false;
		for (std::size_t d : alike)
			if (same_image(reads[disks[d].read].file, r.file, progname)) {
				disks[d].place.other_paths.push_back(r.path);
				same = true;
				break;
			}
		if (!same) {
			alike.push_back(disks.size());
			disks.push_back(LibraryDisk{i, CataloguePlace{r.path, "", {}}});
		}
	}
	std::vector<std::string> bases;
	for (const LibraryDisk &d : disks)
		bases.emplace_back(path_base_name(d.place.path));
	std::vector<std::string> folders = disk_folder_names(bases);
	for (std::size_t d = 0; d < disks.size(); d++)
		disks[d].place.folder = std::move(folders[d]);
	return disks;
}

std::string catalogue_text(const std::vector<LibraryDisk> &disks, const std::vector<DiskRead> &reads,
			   bool terminal)
{
	std::string text = catalogue_header();
	for (const LibraryDisk &d : disks)
		text += catalogue_lines(d.place, reads[d.read].disk, terminal);
	return text;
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

std::string diagnostic_line(const char *progname, const std::string &name, std::string_view reason)
{
	std::string line;
	capture_diagnostics(&line);
	print_diagnostic(progname, name, reason);
	capture_diagnostics(nullptr);
	return line;
}

constexpr const char *FOLDER_THERE = "there is a folder of this name already, which is left as it is: remove "
				     "it, or export into another folder";

// What tonerip -x FILE 11-48 writes, into the temporary folder; false
// when a tone failed or was written from damaged sectors.
bool write_disk_files(const DiskRead &r, std::span<const std::uint8_t> image,
		      std::span<const DamagedSector> damage, const std::string &temporary,
		      const LibrarySettings &settings, std::string &said)
{
	DiskDirectory dir;
	if (load_directory(image, dir) != 0)
		return true; // -x writes nothing either
	ExtractionSettings x{.image_path = r.path.c_str(),
			     .raw_mode = settings.raw_mode,
			     .smpl_chunk = settings.smpl_chunk,
			     .progname = settings.progname,
			     .folder = temporary.c_str()};
	capture_diagnostics(&said);
	int failed = extract_tone_range(image, damage, dir, 0, LAST_SLOT, x);
	capture_diagnostics(nullptr);
	return failed == 0;
}

// Writes the disk's folder under a temporary name, then gives it its own.
// An existing folder of its name is never written into.
DiskExport export_disk(const LibraryDisk &d, const DiskRead &r, const LibrarySettings &settings)
{
	DiskExport e;
	const std::string folder = settings.export_folder;
	const std::string final = joined_path(folder, d.place.folder);
	auto fail = [&](const std::string &name, std::string_view reason) {
		e.said += diagnostic_line(settings.progname, name, reason);
		e.failed = true;
		return e;
	};
	if (path_taken(final.c_str()))
		return fail(final, FOLDER_THERE);
	std::vector<std::uint8_t> image;
	DiskDamage damage;
	if (!load_disk(r.file, settings.progname, image, damage, e.said)) {
		e.failed = true;
		return e;
	}
	std::string temporary;
	if (int err = make_temporary_folder(folder, temporary); err != 0)
		return fail(folder, std::strerror(err));
	e.failed = !write_disk_files(r, image, damage, temporary, settings, e.said);
	if (int err = move_folder_into_place(temporary.c_str(), final.c_str()); err != 0) {
		remove_temporary_folder(temporary);
		return fail(final, err == EEXIST ? FOLDER_THERE : std::strerror(err));
	}
	bool terminal = is_terminal(stdout);
	e.announced = shown_name(d.place.path, terminal) + " -> " + shown_name(final, terminal) + "\n";
	return e;
}

int export_all(const std::vector<LibraryDisk> &disks, const std::vector<DiskRead> &reads,
	       const LibrarySettings &settings)
{
	std::vector<DiskExport> done(disks.size());
	int failures = 0;
	Progress progress = start_progress(settings.progname, disks.size(), " disks written");
	side_by_side(
		disks.size(), library_threads(),
		[&](std::size_t i) { done[i] = export_disk(disks[i], reads[disks[i].read], settings); },
		[&](std::size_t i) {
			clear_progress(progress);
			std::fputs(done[i].announced.c_str(), stdout);
			flush_standard_output();
			say(progress, done[i].said);
			failures += done[i].failed ? 1 : 0;
			done[i] = DiskExport{};
		},
		[&](std::size_t n) { show_progress(progress, n); });
	clear_progress(progress);
	return failures;
}

// DIR/catalogue.tsv, written as a tone's file is and put in place of an
// earlier one.  Returns 0, or an errno value.
int write_catalogue_file(const std::string &folder, const std::string &text)
{
	OutputFile out;
	if (int err = open_output(out, folder.c_str()); err != 0)
		return err;
	errno = 0;
	int err = std::fwrite(text.data(), 1, text.size(), out.stream) == text.size() ? 0 : errno_or_eio();
	if (err == 0 && std::fflush(out.stream) != 0)
		err = errno_or_eio();
	return finish_output(out, err, joined_path(folder, CATALOGUE_FILE_NAME), Replace::FILES_AND_LINKS);
}

// DIR, made when it is missing.
bool make_export_folder(const LibrarySettings &settings)
{
	int err = make_folder(settings.export_folder);
	if (err == EEXIST && is_folder(settings.export_folder))
		return true;
	if (err == 0)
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
	int failures = 0;
	std::vector<LibraryInput> inputs =
		library_inputs(paths, settings.export_folder, settings.progname, failures);
	std::vector<DiskRead> reads = read_all(inputs, settings, failures);
	std::vector<LibraryDisk> disks = distinct_disks(reads, settings.progname);

	if (settings.export_folder == nullptr) {
		std::fputs(catalogue_text(disks, reads, is_terminal(stdout)).c_str(), stdout);
		return failures != 0 ? 1 : 0;
	}
	failures += export_all(disks, reads, settings);
	if (int err = write_catalogue_file(settings.export_folder, catalogue_text(disks, reads, false));
	    err != 0) {
		print_diagnostic(settings.progname, joined_path(settings.export_folder, CATALOGUE_FILE_NAME),
				 std::strerror(err));
		failures++;
	}
	return failures != 0 ? 1 : 0;
}
