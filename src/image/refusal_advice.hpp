// What to do about a file the readers refused, where the refusal points
// to a mistake in how the file was made or given that the user can mend.
// The command line gives the reason alone; the page, read by people who
// picked one file of many or converted a disk once, says what to do next.
#pragma once

#include <string>
#include <string_view>

// Of a refusal's reason: when the track named holds the sectors of the
// other side of its own cylinder, as a file written with the heads
// swapped does on every track, the advice to convert the disk again
// without swapping them; else empty.
std::string swapped_sides_advice(std::string_view reason);

// Of one file of a KryoFlux stream set given alone, the set named by its
// first file (set_name): the other files of the set are needed, and how
// to give them.
std::string lone_stream_file_advice(std::string_view file_name, std::string_view set_name);
