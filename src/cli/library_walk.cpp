// The walk is done before any disk is read, in one thread: it only lists
// folders, and its order is the catalogue's.
#include "cli/library_walk.hpp"

#include "cli/diagnostic.hpp"
#include "export/walk_order.hpp"
#include "image/container/kryoflux_set.hpp"
#include "platform/platform.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// Of a name like a KryoFlux stream file, the name of the set's file of
// cylinder 0, head 0, which names the set; empty for any other name.
std::string set_name(const std::string &name)
{
	std::vector<std::string> set = kryoflux_set_paths(name);
	return set.empty() ? std::string() : set.front();
}

// What a walk carries along.
struct Walk {
	const char *progname = nullptr;
	bool leaves_out = false; // left_out's identity is known
	FileIdentity left_out{};
	std::vector<LibraryInput> inputs;
	int failures = 0;
};

void walk(const std::string &path, Walk &w);

// The entries of one folder in byte order; the files named as one set
// make one input, where its first file stands.
void walk_folder(const std::string &folder, Walk &w)
{
	FileIdentity id;
	if (w.leaves_out && path_identity(folder.c_str(), Links::FOLLOWED, id) && id == w.left_out)
		return;
	const char *progname = w.progname;
	std::vector<LibraryInput> &inputs = w.inputs;
	std::vector<FolderEntry> entries;
	if (int err = list_folder(folder.c_str(), entries); err != 0) {
		print_diagnostic(progname, folder, std::strerror(err));
		w.failures++;
		return;
	}
	std::sort(entries.begin(), entries.end(),
		  [](const FolderEntry &a, const FolderEntry &b) { return walks_before(a.name, b.name); });
	std::map<std::string, std::size_t> sets; // a set's name: its input
	for (const FolderEntry &e : entries) {
		std::string path = joined_path(folder, e.name);
		if (e.is_folder) {
			walk(path, w);
			continue;
		}
		std::string set = set_name(e.name);
		if (set.empty()) {
			inputs.push_back(LibraryInput{path, {path}, false});
		} else if (auto found = sets.find(set); found != sets.end()) {
			inputs[found->second].files.push_back(path);
		} else {
			sets.emplace(set, inputs.size());
			inputs.push_back(LibraryInput{joined_path(folder, set), {path}, true});
		}
	}
}

void walk(const std::string &path, Walk &w)
{
	if (is_folder(path.c_str()))
		walk_folder(path, w);
	else
		w.inputs.push_back(LibraryInput{path, {path}, false});
}

} // namespace

std::vector<LibraryInput> library_inputs(const std::vector<std::string> &paths, const char *left_out,
					 const char *progname, int &failures)
{
	Walk w;
	w.progname = progname;
	w.leaves_out = left_out != nullptr && path_identity(left_out, Links::FOLLOWED, w.left_out);
	for (const std::string &p : paths)
		walk(p, w);
	failures += w.failures;
	return std::move(w.inputs);
}
