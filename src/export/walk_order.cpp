#include "export/walk_order.hpp"

#include <algorithm>
#include <utility>

namespace {

constexpr char SEPARATOR = '/';

// The first name of a path and what is left after its slash; nothing is
// left of a path of one name.
std::pair<std::string_view, std::string_view> first_name(std::string_view path)
{
	std::size_t cut = path.find(SEPARATOR);
	if (cut == std::string_view::npos)
		return {path, std::string_view()};
	return {path.substr(0, cut), path.substr(cut + 1)};
}

} // namespace

bool walks_before(std::string_view a, std::string_view b)
{
	for (;;) {
		auto [x, rest_a] = first_name(a);
		auto [y, rest_b] = first_name(b);
		// A string_view compares its chars as unsigned bytes.
		if (x != y)
			return x < y;
		bool a_ends = x.size() == a.size(), b_ends = y.size() == b.size();
		if (a_ends || b_ends)
			return a_ends && !b_ends; // a folder's own path before its entries
		a = rest_a;
		b = rest_b;
	}
}

std::vector<WalkedDisk> walk_order(const std::vector<std::vector<std::string>> &disks)
{
	struct Met {
		std::string_view path;
		std::size_t disk, index;
	};
	std::vector<Met> met;
	for (std::size_t d = 0; d < disks.size(); d++)
		for (std::size_t i = 0; i < disks[d].size(); i++)
			met.push_back(Met{disks[d][i], d, i});
	std::stable_sort(met.begin(), met.end(),
			 [](const Met &a, const Met &b) { return walks_before(a.path, b.path); });
	std::vector<WalkedDisk> order;
	std::vector<std::size_t> at(disks.size(), disks.size()); // a disk's place in order
	for (const Met &m : met) {
		if (at[m.disk] == disks.size()) {
			at[m.disk] = order.size();
			order.push_back(WalkedDisk{m.disk, {}});
		}
		order[at[m.disk]].paths.push_back(m.index);
	}
	return order;
}
