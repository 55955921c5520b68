// A value, or the one-line reason (no newline) why there is none: what a
// step that can fail gives back, in place of a status and a string to fill.
//
//   Result<DiskLayout> r = decode_container(file);
//   if (!r.ok())
//           return Refusal{r.reason()};
//   use(r.value());
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Refusal {
	std::string reason;
};

template <typename T> class Result {
public:
	Result(T value) : held_(std::move(value)) {}
	Result(Refusal refusal) : held_(std::move(refusal)) {}

	bool ok() const { return std::holds_alternative<T>(held_); }
	// Only of a result that is ok().
	T &value() { return *std::get_if<T>(&held_); }
	const T &value() const { return *std::get_if<T>(&held_); }
	// Only of a result that is not ok().
	const std::string &reason() const { return std::get_if<Refusal>(&held_)->reason; }

private:
	std::variant<T, Refusal> held_;
};
