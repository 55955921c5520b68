#include "image/disk_damage.hpp"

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
	DamageSeen seen{nullptr, 0};
	for (const DamagedSector &d : damage) {
		if (!overlaps(d, at, bytes))
			continue;
		if (seen.first == nullptr)
			seen.first = &d;
		seen.count++;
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

std::string tone_damage_warning(int slot, DamageSeen seen)
{
	std::string warning = "tone " + tone_number_text(slot) + ": " + damage_text(*seen.first);
	if (seen.count > 1)
		warning += " and " + std::to_string(seen.count - 1) + " more";
	return warning;
}
