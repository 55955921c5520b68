// Floppy image containers: HFE files of HxC and Gotek floppy emulators,
// ImageDisk (IMD) files and SuperCard Pro (SCP) flux files, decoded in
// memory to the raw sector image that the reader works on.
//
// A decoder is a pure function from the container's bytes to the sector
// copies it finds and the tracks the file holds (see layout.hpp), or to
// one reason why the file cannot be read at all: a header it cannot read.
// A file that ends early, or leaves tracks out, gives the copies it holds.
// A decoder never reads past the bytes it was given.  Which damaged
// sectors matter is not the decoder's business: that depends on what the
// disk holds.
#pragma once

#include "image/container/layout.hpp"
#include "image/result.hpp"
#include "image/run_each.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The container signatures at the start of a file: HFE versions 1 and 3,
// ImageDisk and SuperCard Pro.
inline constexpr char HFE_SIGNATURE[] = "HXCPICFE";
inline constexpr char HFE_V3_SIGNATURE[] = "HXCHFEV3";
inline constexpr char IMD_SIGNATURE[] = "IMD ";
inline constexpr char SCP_SIGNATURE[] = "SCP";

// Decodes a container file into the raw image of a whole disk and the
// list of every sector that could not be read well; or the one-line
// reason why the file cannot be read.  The flux decoders share their
// tracks out through run_each; the result does not depend on how.
Result<DiskLayout> decode_container(std::span<const std::uint8_t> file,
				    const RunEach &run_each = one_after_another);

// The decoders of each kind, as the table of formats names them.  HFE
// and IMD tracks need no loop to be read, and are read one after another.
Result<ContainerRead> read_hfe(std::span<const std::uint8_t> file,
			       const RunEach &run_each = one_after_another);
Result<ContainerRead> read_imd(std::span<const std::uint8_t> file,
			       const RunEach &run_each = one_after_another);
Result<ContainerRead> read_scp(std::span<const std::uint8_t> file,
			       const RunEach &run_each = one_after_another);
// A KryoFlux stream set: the bytes of its files, that of cylinder c, head
// h at 2c + h, a file that is not there empty (see kryoflux_set.hpp).
Result<ContainerRead> read_kryoflux_set(std::span<const std::vector<std::uint8_t>> files,
					const RunEach &run_each = one_after_another);

// Whether count bytes from at are in the file, for offsets and lengths a
// decoder reads from the file itself: checked without overflow.
inline bool within(std::span<const std::uint8_t> file, std::size_t at, std::size_t count)
{
	return at <= file.size() && count <= file.size() - at;
}
