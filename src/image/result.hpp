// A value, or the one-line reason (no newline) why there is none: what a
// step that can fail gives back, in place of a status and a string to fill.
//
//   Result<DiskLayout> r = decode_container(file);
//   if (!r.ok())
//           return Refusal{r.reason()};
//   use(r.value());
#pragma once

#include <cstdlib>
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
	// Of a result that is ok(); asked of one that is not, the program
	// stops there rather than read what is not there.
	T &value() { return *checked(std::get_if<T>(&held_)); }
	const T &value() const { return *checked(std::get_if<T>(&held_)); }
	// Of a result that is not ok(), checked alike.
	const std::string &reason() const { return checked(std::get_if<Refusal>(&held_))->reason; }

private:
	template <typename P> static P *checked(P *held)
	{
		if (held == nullptr)
			std::abort();
		return held;
	}

	std::variant<T, Refusal> held_;
};
