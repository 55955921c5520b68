// The names of a whole export, as the files of earlier tones take them.
#include "export/export_names.hpp"

#include "export/tone_wav.hpp"

#include <algorithm>
#include <vector>

namespace {

char ascii_lower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The form of a name that two names of one file share: on Windows the
// case of ASCII letters does not tell files apart.
std::string folded(std::string name, bool windows_names)
{
	if (windows_names)
		std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
	return name;
}

} // namespace

std::string choose_tone_file_name(const ToneFileNames &names, const NameFree &is_free)
{
	if (is_free(names.first))
		return names.first;
	if (is_free(names.second))
		return names.second;
	return std::string();
}

std::array<std::string, TONE_SLOTS> export_file_names(std::span<const std::uint8_t> image,
						      const DiskDirectory &dir, bool windows_names)
{
	std::array<std::string, TONE_SLOTS> chosen;
	std::vector<std::string> written;
	NameFree is_free = [&](const std::string &name) {
		return std::find(written.begin(), written.end(), folded(name, windows_names)) ==
		       written.end();
	};
	for (int slot = 0; slot < TONE_SLOTS; slot++) {
		const ToneRecord &t = dir.tones[slot];
		if (t.segment_count == 0 || t.subtone != 0)
			continue;
		chosen[slot] = choose_tone_file_name(tone_file_names(t, slot, windows_names), is_free);
		if (!chosen[slot].empty() && !tone_wave_run(image, t).empty())
			written.push_back(folded(chosen[slot], windows_names));
	}
	return chosen;
}
