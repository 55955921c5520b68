// The files a run has written, known by their identity.
#include "cli/files_written.hpp"

#include <algorithm>

namespace {

// The record's entry for the file, or its end; for reading and for changing.
template <typename Files> auto find_file(Files &written, const FileIdentity &id)
{
	return std::find_if(written.begin(), written.end(),
			    [&](const WrittenFile &w) { return w.identity == id; });
}

} // namespace

bool name_identity(const std::string &name, Links links, FileIdentity &id, const NameCalls &calls)
{
	if (!calls.identity(name.c_str(), links, id))
		return false;
	std::string kept;
	if (calls.listed_otherwise(name.c_str(), kept))
		calls.identity(kept.c_str(), links, id);
	return true;
}

int slot_written_to(const WrittenFiles &written, const FileIdentity &id)
{
	auto found = find_file(written, id);
	return found != written.end() ? found->slot : NOT_WRITTEN;
}

// A file this run replaced gave up its identity, which a later new file
// may get: the entry then changes hands.
void remember_written(WrittenFiles &written, const std::string &name, int slot)
{
	FileIdentity id;
	if (!name_identity(name, Links::OWN, id))
		return;
	auto found = find_file(written, id);
	if (found != written.end())
		found->slot = slot;
	else
		written.push_back(WrittenFile{id, slot});
}
