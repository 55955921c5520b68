// Which tones an export writes, under which names, with which warning.
#include "export/export_plan.hpp"

#include "export/tone_wav.hpp"
#include "image/ascii_case.hpp"
#include "image/disk_damage.hpp"

#include <algorithm>

namespace {

// The form of a name that two names of one file share: in a folder that
// ignores case (on Windows always) the case of ASCII letters does not
// tell files apart.
std::string folded(std::string name, const ExportSwitches &switches)
{
	if (switches.windows_names || switches.case_blind)
		return ascii_folded(name);
	return name;
}

} // namespace

std::optional<TonePlan> plan_tone(const ExportDisk &disk, int slot, const ExportSwitches &switches,
				  const NameFree &is_free)
{
	if (slot < 0 || slot >= TONE_SLOTS || !is_original_tone(disk.dir.tones[slot]))
		return std::nullopt;
	const ToneRecord &t = disk.dir.tones[slot];
	TonePlan plan;
	plan.slot = slot;
	plan.file_name = choose_tone_file_name(tone_file_names(t, slot, switches.windows_names), is_free);
	if (plan.file_name.empty())
		return plan;
	// A tone whose segments the image lacks keeps its name, so that the
	// shell can say which file it could not write.
	if (tone_wave_run(disk.image, t).empty()) {
		plan.reason = missing_segments_reason(disk.image);
		return plan;
	}
	// A tone of which the disk gave nothing is passed over as one whose
	// segments the image lacks: a file of zeros under its name would pass
	// for the tone.  Of some of it the file holds what was read, and
	// zeros for the rest.
	DamageSeen seen = tone_damage(disk.damage, t, switches.raw_mode);
	if (nothing_read(seen)) {
		plan.reason = unread_reason(seen);
		plan.warning = unread_tone_warning(slot, plan.file_name, seen);
		return plan;
	}
	plan.written = true;
	if (seen.first != nullptr)
		plan.warning = tone_damage_warning(slot, plan.file_name, seen);
	return plan;
}

std::vector<TonePlan> plan_export(const ExportDisk &disk, const ExportSwitches &switches)
{
	std::vector<TonePlan> plans;
	std::vector<std::string> written;
	NameFree is_free = [&](const std::string &name) {
		return std::find(written.begin(), written.end(), folded(name, switches)) == written.end();
	};
	for (int slot = 0; slot < TONE_SLOTS; slot++) {
		std::optional<TonePlan> plan = plan_tone(disk, slot, switches, is_free);
		if (!plan)
			continue;
		if (plan->written)
			written.push_back(folded(plan->file_name, switches));
		plans.push_back(std::move(*plan));
	}
	return plans;
}
