// A ZIP archive of stored (uncompressed) members, as "Download all" saves
// it: made in memory from the members' names and bytes, the same tones
// always giving the same archive.

// CRC-32 of ZIP (and PNG, gzip): reflected, polynomial 0xEDB88320.
const CRC_POLYNOMIAL = 0xEDB88320;
const CRC_TABLE = (() => {
	const table = new Uint32Array(256);
	for (let n = 0; n < 256; n++) {
		let c = n;
		for (let k = 0; k < 8; k++)
			c = c & 1 ? CRC_POLYNOMIAL ^ (c >>> 1) : c >>> 1;
		table[n] = c >>> 0;
	}
	return table;
})();

export function crc32(bytes) {
	let c = 0xFFFFFFFF;
	for (let i = 0; i < bytes.length; i++)
		c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
	return (c ^ 0xFFFFFFFF) >>> 0;
}

// Every member is dated 1980-01-01 00:00, the first time MS-DOS can hold.
const ZIP_VERSION = 10; // 1.0: stored members, nothing more
export const ZIP_METHOD_STORED = 0;
const ZIP_TIME_MIDNIGHT = 0;
const DOS_DATE_1980_01_01 = (0 << 9) | (1 << 5) | 1;
// General purpose bit 11: the member's name is UTF-8.  Without it a
// reader takes the name for code page 437.
export const ZIP_FLAG_UTF8 = 1 << 11;
// Made on Unix: unzip then takes a name without the flag as the bytes it
// is, where for MS-DOS it would read it as code page 437 and, on Debian,
// even one with the flag; and it gives each file the mode of the
// external attributes, an ordinary file that its owner may write.
const ZIP_HOST_UNIX = 3;
const ZIP_MADE_BY = (ZIP_HOST_UNIX << 8) | ZIP_VERSION;
const UNIX_REGULAR_FILE_0644 = 0o100644;
// A member whose name ends in a slash is a folder, given even when it is
// empty: one its owner may write and all may enter.
const UNIX_FOLDER_0755 = 0o40755;
const MSDOS_FOLDER = 0x10;
const SLASH = 0x2f;
export const LOCAL_HEADER = 0x04034b50;
export const CENTRAL_HEADER = 0x02014b50;
export const END_OF_CENTRAL = 0x06054b50;
export const LOCAL_HEADER_BYTES = 30;
export const CENTRAL_HEADER_BYTES = 46;
export const END_OF_CENTRAL_BYTES = 22;
// Where the fields the two headers share begin in each.
const LOCAL_COMMON_AT = 4;
const CENTRAL_COMMON_AT = 6;
const CENTRAL_MADE_BY_AT = 4;
const CENTRAL_EXTERNAL_AT = 38;
const CENTRAL_OFFSET_AT = 42;
const END_ENTRIES_ON_DISK_AT = 8;
const END_ENTRIES_AT = 10;
const END_CENTRAL_SIZE_AT = 12;
const END_CENTRAL_OFFSET_AT = 16;

function zipHeader(size, fill) {
	const bytes = new Uint8Array(size);
	fill(new DataView(bytes.buffer));
	return bytes;
}

// The fields from the version needed to the extra field's length, shared
// by the local and the central header.
function commonFields(v, at, m) {
	v.setUint16(at, ZIP_VERSION, true);
	v.setUint16(at + 2, m.utf8 ? ZIP_FLAG_UTF8 : 0, true);
	v.setUint16(at + 4, ZIP_METHOD_STORED, true);
	v.setUint16(at + 6, ZIP_TIME_MIDNIGHT, true);
	v.setUint16(at + 8, DOS_DATE_1980_01_01, true);
	v.setUint32(at + 10, m.crc, true);
	v.setUint32(at + 14, m.data.length, true); // compressed size
	v.setUint32(at + 18, m.data.length, true);
	v.setUint16(at + 22, m.name.length, true);
	v.setUint16(at + 24, 0, true); // extra field length
}

// The archive as a list of byte arrays, for a Blob.  Each member is
// { name: bytes, utf8: whether the name is UTF-8 beyond ASCII, data: bytes }.
export function storedZip(members) {
	const parts = [];
	const central = [];
	let offset = 0;
	for (const member of members) {
		const m = { ...member, crc: crc32(member.data) };
		const local = zipHeader(LOCAL_HEADER_BYTES, (v) => {
			v.setUint32(0, LOCAL_HEADER, true);
			commonFields(v, LOCAL_COMMON_AT, m);
		});
		central.push(zipHeader(CENTRAL_HEADER_BYTES, (v) => {
			v.setUint32(0, CENTRAL_HEADER, true);
			v.setUint16(CENTRAL_MADE_BY_AT, ZIP_MADE_BY, true);
			commonFields(v, CENTRAL_COMMON_AT, m);
			// comment length, disk and internal attributes: 0
			const folder = m.name.length > 0 && m.name[m.name.length - 1] === SLASH;
			v.setUint32(CENTRAL_EXTERNAL_AT, folder ? UNIX_FOLDER_0755 * 0x10000 + MSDOS_FOLDER
				: UNIX_REGULAR_FILE_0644 * 0x10000, true);
			v.setUint32(CENTRAL_OFFSET_AT, offset, true);
		}), m.name);
		parts.push(local, m.name, m.data);
		offset += local.length + m.name.length + m.data.length;
	}
	const centralBytes = central.reduce((n, p) => n + p.length, 0);
	const end = zipHeader(END_OF_CENTRAL_BYTES, (v) => {
		v.setUint32(0, END_OF_CENTRAL, true);
		v.setUint16(END_ENTRIES_ON_DISK_AT, members.length, true);
		v.setUint16(END_ENTRIES_AT, members.length, true);
		v.setUint32(END_CENTRAL_SIZE_AT, centralBytes, true);
		v.setUint32(END_CENTRAL_OFFSET_AT, offset, true);
	});
	return parts.concat(central, [end]);
}
