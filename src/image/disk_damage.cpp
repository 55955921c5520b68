#include "image/disk_damage.hpp"

#include "image/disk_image.hpp"

namespace {

// The regions without which nothing of the disk can be read: the kind
// signature and the tone directory.  The disk name is only shown, so a
// damaged name sector leaves the disk readable, its name as read.
struct Region {
	std::size_t at;
	std::size_t bytes;
};

constexpr Region VITAL_REGIONS[] = {
	{0, HEAD_BYTES},
	{DIRECTORY_OFFSET, TONE_SLOTS *TONE_RECORD_BYTES},
};

bool overlaps(const DamagedSector &d, std::size_t at, std::size_t bytes)
{
	std::size_t start = raw_sector_offset(d.cylinder, d.head, d.sector);
	return bytes != 0 && start < at + bytes && at < start + SECTOR_BYTES;
}

// A count as the messages write it, thousands apart: "1,431".
std::string grouped(int n)
{
	std::string digits = std::to_string(n);
	std::string out;
	for (std::size_t i = 0; i < digits.size(); i++) {
		if (i != 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return out;
}

// How a warning of a tone begins: its number and the name of its file,
// so that the user can find the file the warning is about.
std::string tone_said(int slot, std::string_view file_name)
{
	return "tone " + tone_number_text(slot) + " (" + std::string(file_name) + "): ";
}

} // namespace

const DamagedSector *fatal_damage(std::span<const DamagedSector> damage)
{
	for (const DamagedSector &d : damage)
		for (const Region &r : VITAL_REGIONS)
			if (overlaps(d, r.at, r.bytes))
				return &d;
	return nullptr;
}

DamageSeen damage_within(std::span<const DamagedSector> damage, std::size_t at, std::size_t bytes)
{
	DamageSeen seen{nullptr, 0, 0, 0};
	if (bytes == 0)
		return seen;
	// The raw image holds the sectors end to end, each on a multiple of
	// its size.
	seen.sectors = static_cast<int>((at + bytes - 1) / SECTOR_BYTES - at / SECTOR_BYTES + 1);
	for (const DamagedSector &d : damage) {
		if (!overlaps(d, at, bytes))
			continue;
		if (seen.first == nullptr)
			seen.first = &d;
		seen.count++;
		if (d.why != DAMAGE_CRC_ERROR)
			seen.unread++;
	}
	return seen;
}

std::string refusal_reason(const DamagedSector &d, std::span<const DamagedSector> damage, bool flux)
{
	std::string reason = damage_text(d);
	if (flux)
		reason += " (" + grouped(DISK_SECTORS - static_cast<int>(damage.size())) + " of the " +
			  grouped(DISK_SECTORS) + " sectors read)";
	return reason;
}

std::string disk_damage_warning(std::span<const DamagedSector> damage)
{
	if (damage.size() == 1)
		return "1 damaged sector: " + damage_text(damage[0]);
	return std::to_string(damage.size()) + " damaged sectors, the first " + damage_text(damage[0]);
}

bool nothing_read(DamageSeen seen)
{
	return seen.sectors > 0 && seen.unread == seen.sectors;
}

std::string tone_damage_warning(int slot, std::string_view file_name, DamageSeen seen)
{
	std::string warning = tone_said(slot, file_name) + damage_text(*seen.first);
	if (seen.count > 1)
		warning += " and " + std::to_string(seen.count - 1) + " more";
	return warning;
}

std::string unread_reason(DamageSeen seen)
{
	if (seen.sectors == 1)
		return "its one sector could not be read";
	return "none of its " + grouped(seen.sectors) + " sectors could be read";
}

std::string unread_tone_warning(int slot, std::string_view file_name, DamageSeen seen)
{
	return tone_said(slot, file_name) + "not written: " + unread_reason(seen);
}
