// Reading ZIP archives of disk images: the central directory at the end
// of the file lists every member with its place, method and sizes; each
// member's bytes follow its local header.  Stored members are taken as
// they are, deflated ones go through the browser's own
// DecompressionStream("deflate-raw").  Every count and offset read from
// the archive is held to the bytes that are there before it is used, and
// a member whose bytes do not match its sizes or CRC-32 is refused with
// the reason, not passed on.  A member that is itself a ZIP archive is
// opened in its turn, up to ZIP_NESTING_MAX deep.  Members whose bytes
// overlap are refused, and all the members of an archive given, those of
// the archives inside it included, inflate to ZIP_INFLATED_MAX bytes at
// most: so the reader holds no more than the archive and that, however
// the archive was crafted (64 records of one member of 256 MiB would
// otherwise be 16 GiB from some 260 KB).

import { LARGEST_FILE_READ } from './core_formats.js';
import { CENTRAL_HEADER, CENTRAL_HEADER_BYTES, END_OF_CENTRAL, END_OF_CENTRAL_BYTES, LOCAL_HEADER, LOCAL_HEADER_BYTES, ZIP_METHOD_STORED, crc32 } from './zip.js';

// The signatures, the headers' sizes and the stored method are those of
// zip.js, the writer.
const ZIP_COMMENT_MAX = 0xFFFF; // the end record's comment length is 16 bits
const ZIP_METHOD_DEFLATED = 8;
const ZIP_FLAG_ENCRYPTED = 1;
const ZIP64_MARK = 0xFFFFFFFF; // a 32-bit size or offset held in the ZIP64 extra field
const ZIP_NESTING_MAX = 4;
// No member may grow past this when inflated, whatever its header says:
// the most the core reads of one file of any format.
const ZIP_MEMBER_MAX = LARGEST_FILE_READ;
// All the members of an archive together: room for some 600 sampler disks
// as raw images, or some fifty flux files.
const ZIP_INFLATED_MAX = 512 << 20;

// Whether bytes begin as a ZIP archive does: a local header, or the end
// record of an archive with no members.
export function isZip(bytes) {
	if (bytes.length < 4)
		return false;
	const sig = readLe32(bytes, 0);
	return sig === LOCAL_HEADER || sig === END_OF_CENTRAL;
}

function readLe16(b, at) {
	return b[at] | (b[at + 1] << 8);
}

function readLe32(b, at) {
	return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
}

// A member's name: UTF-8 where its bytes are that (as archivers of today
// write them), else each byte the character of its value, so that an old
// DOS name still shows and is never refused for its encoding.
function zipNameText(bytes) {
	try {
		return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
	} catch {
		return String.fromCharCode(...bytes);
	}
}

// The end record: searched backwards from the end, since a comment of up
// to 65535 bytes may follow it; the one taken is the one whose comment
// ends exactly at the end of the file.
function findZipEnd(bytes) {
	const last = bytes.length - END_OF_CENTRAL_BYTES;
	const first = Math.max(0, last - ZIP_COMMENT_MAX);
	for (let at = last; at >= first; at--)
		if (readLe32(bytes, at) === END_OF_CENTRAL && at + END_OF_CENTRAL_BYTES + readLe16(bytes, at + 20) === bytes.length)
			return at;
	return -1;
}

// The central directory's records: { name, method, flags, crc,
// compressed, size, local } each, or { error } for the whole archive.
function zipDirectory(bytes) {
	const end = findZipEnd(bytes);
	if (end < 0)
		return { error: 'no ZIP end record' };
	const count = readLe16(bytes, end + 10);
	const dirBytes = readLe32(bytes, end + 12);
	const dirAt = readLe32(bytes, end + 16);
	if (readLe16(bytes, end + 4) !== 0 || readLe16(bytes, end + 6) !== 0 || readLe16(bytes, end + 8) !== count)
		return { error: 'a ZIP archive split over several files' };
	if (dirAt === ZIP64_MARK || dirBytes === ZIP64_MARK)
		return { error: 'a ZIP64 archive' };
	if (dirAt + dirBytes > end)
		return { error: 'the ZIP central directory lies outside the file' };
	const records = [];
	let at = dirAt;
	for (let i = 0; i < count; i++) {
		if (at + CENTRAL_HEADER_BYTES > dirAt + dirBytes || readLe32(bytes, at) !== CENTRAL_HEADER)
			return { error: `the ZIP central directory is cut off after ${i} of ${count} members` };
		const nameBytes = readLe16(bytes, at + 28);
		const next = at + CENTRAL_HEADER_BYTES + nameBytes + readLe16(bytes, at + 30) + readLe16(bytes, at + 32);
		if (next > dirAt + dirBytes)
			return { error: `the ZIP central directory is cut off after ${i} of ${count} members` };
		records.push({
			name: zipNameText(bytes.subarray(at + CENTRAL_HEADER_BYTES, at + CENTRAL_HEADER_BYTES + nameBytes)),
			flags: readLe16(bytes, at + 8),
			method: readLe16(bytes, at + 10),
			crc: readLe32(bytes, at + 16),
			compressed: readLe32(bytes, at + 20),
			size: readLe32(bytes, at + 24),
			local: readLe32(bytes, at + 42),
		});
		at = next;
	}
	return { records, dirAt };
}

// The member's stored bytes as the local header places them, or a reason.
function zipMemberData(bytes, r, dirAt) {
	if (r.flags & ZIP_FLAG_ENCRYPTED)
		return { error: 'encrypted' };
	if (r.compressed === ZIP64_MARK || r.size === ZIP64_MARK || r.local === ZIP64_MARK)
		return { error: 'a ZIP64 member' };
	if (r.method !== ZIP_METHOD_STORED && r.method !== ZIP_METHOD_DEFLATED)
		return { error: `compressed with method ${r.method}, not stored or deflated` };
	if (r.size > ZIP_MEMBER_MAX)
		return { error: `larger than ${ZIP_MEMBER_MAX} bytes` };
	if (r.local + LOCAL_HEADER_BYTES > dirAt || readLe32(bytes, r.local) !== LOCAL_HEADER)
		return { error: 'its local header is missing' };
	const from = r.local + LOCAL_HEADER_BYTES + readLe16(bytes, r.local + 26) + readLe16(bytes, r.local + 28);
	if (from + r.compressed > dirAt)
		return { error: 'its bytes lie outside the file' };
	if (r.method === ZIP_METHOD_STORED && r.compressed !== r.size)
		return { error: 'a stored member whose two sizes differ' };
	return { data: bytes.subarray(from, from + r.compressed), from: r.local, to: from + r.compressed };
}

// The members' stored bytes, or their reasons, with every member whose
// bytes (its local header on) overlap another's refused: a sound archive
// has each member's bytes once, and a crafted one that names the same
// bytes many times would inflate them many times over.
function zipMembersData(bytes, records, dirAt) {
	const data = records.map((r) => zipMemberData(bytes, r, dirAt));
	const spans = data.filter((d) => d.error === undefined).sort((a, b) => a.from - b.from);
	let furthest = null; // of the spans so far, the one that reaches furthest
	for (const s of spans) {
		if (furthest !== null && s.from < furthest.to) {
			s.overlaps = true;
			furthest.overlaps = true;
		}
		if (furthest === null || s.to > furthest.to)
			furthest = s;
	}
	return data.map((d) => (d.overlaps ? { error: 'its bytes overlap those of another member' } : d));
}

// Inflates raw deflate data, stopping with a reason as soon as it would
// grow past size or ends short of it.
async function inflateRaw(data, size) {
	const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
	const reader = stream.getReader();
	const out = new Uint8Array(size);
	let filled = 0;
	try {
		for (;;) {
			const { done, value } = await reader.read();
			if (done)
				break;
			if (filled + value.length > size) {
				await reader.cancel();
				return { error: 'inflates to more bytes than its header says' };
			}
			out.set(value, filled);
			filled += value.length;
		}
	} catch {
		return { error: 'its deflated data is damaged' };
	}
	if (filled !== size)
		return { error: 'inflates to fewer bytes than its header says' };
	return { bytes: out };
}

// One member's bytes, inflated and checked, or a reason.  budget.left is
// what the archive may still inflate to; a stored member is a view of
// the archive's bytes and costs nothing.
async function zipMemberBytes(r, stored, budget) {
	if (stored.error !== undefined)
		return stored;
	if (r.method !== ZIP_METHOD_STORED) {
		if (r.size > budget.left)
			return { error: `the archive's members inflate to more than ${ZIP_INFLATED_MAX} bytes together` };
		budget.left -= r.size;
	}
	const got = r.method === ZIP_METHOD_STORED ? { bytes: stored.data } : await inflateRaw(stored.data, r.size);
	if (got.error === undefined && crc32(got.bytes) !== r.crc)
		return { error: 'its CRC-32 does not match its bytes' };
	return got;
}

// Every file of the archive, at path inside it ("disks.zip/a/DISK_001.IMG"),
// with the members of the ZIPs it holds: { files: [{ path, bytes }],
// refused: [{ path, reason }] }.  Folders are passed over; so is a member
// whose bytes cannot be had, listed in refused with its reason.  An
// archive that cannot be read at all is one entry of refused.
export async function readZip(bytes, path, depth = 0, budget = { left: ZIP_INFLATED_MAX }) {
	const files = [];
	const refused = [];
	const dir = zipDirectory(bytes);
	if (dir.error !== undefined) {
		refused.push({ path, reason: dir.error });
		return { files, refused };
	}
	const records = dir.records.filter((r) => !r.name.endsWith('/'));
	const stored = zipMembersData(bytes, records, dir.dirAt);
	for (const [i, r] of records.entries()) {
		const member = `${path}/${r.name}`;
		const got = await zipMemberBytes(r, stored[i], budget);
		if (got.error !== undefined) {
			refused.push({ path: member, reason: got.error });
		} else if (isZip(got.bytes) && depth + 1 < ZIP_NESTING_MAX) {
			const inner = await readZip(got.bytes, member, depth + 1, budget);
			files.push(...inner.files);
			refused.push(...inner.refused);
		} else {
			files.push({ path: member, bytes: got.bytes });
		}
	}
	return { files, refused };
}

// Files given by the user, ZIP archives among them opened, each with a
// budget of its own: the same { files, refused } as readZip, files in the
// order given.
export async function expandArchives(given) {
	const files = [];
	const refused = [];
	for (const f of given) {
		if (!isZip(f.bytes)) {
			files.push(f);
			continue;
		}
		const got = await readZip(f.bytes, f.path);
		files.push(...got.files);
		refused.push(...got.refused);
	}
	return { files, refused };
}
