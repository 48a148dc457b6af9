/**
 * A ZIP archive of stored (uncompressed) entries: each entry's local header and bytes, then the
 * central directory and its end record. Names are UTF-8 (flag bit 11); every entry carries its
 * CRC-32 (the IEEE polynomial, reflected, as ZIP and PNG use it). The archive is answered as a
 * list of parts to hand to a Blob, so the entries' bytes are never copied into one buffer.
 *
 * Limits of the plain format (no ZIP64): at most 65535 entries and 4 GiB − 1 in all; beyond
 * them `add` and `finish` throw.
 */

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_CENTRAL = 0x06054b50;
/** Version 2.0: the least that readers need for stored entries in folders. */
const VERSION = 20;
/** Bit 11: the name is UTF-8. */
const UTF8_NAMES = 0x0800;
const MAX_ENTRIES = 0xffff;
const MAX_OFFSET = 0xffffffff;

let crcTable: Uint32Array | null = null;

function table(): Uint32Array {
  if (crcTable) return crcTable;
  crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  return crcTable;
}

/**
 * The CRC-32 of `bytes` (0xCBF43926 for the ASCII text "123456789"); given the CRC of the bytes
 * before them as `previous`, the CRC of both together.
 */
export function crc32(bytes: Uint8Array, previous = 0): number {
  const t = table();
  let c = (previous ^ 0xffffffff) >>> 0;
  for (let i = 0; i < bytes.length; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** Bytes of CRC-32 worked out per slice of `crc32Sliced` (about a millisecond's work). */
export const CRC_SLICE_BYTES = 262_144;

/** `crc32(bytes)` a slice of `sliceBytes` at a time (see slicedEncode.ts for the pattern). */
export function* crc32Sliced(
  bytes: Uint8Array,
  sliceBytes: number = CRC_SLICE_BYTES,
): Generator<void, number> {
  const step = Math.max(1, Math.floor(sliceBytes));
  let crc = crc32(bytes.subarray(0, step));
  for (let from = step; from < bytes.length; from += step) {
    yield;
    crc = crc32(bytes.subarray(from, from + step), crc);
  }
  return crc;
}

/** MS-DOS time and date fields of a local time (1980 to 2107; earlier dates read as 1980). */
export function dosDateTime(when: Date): { time: number; date: number } {
  const year = Math.min(2107, Math.max(1980, when.getFullYear()));
  return {
    time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
  };
}

interface CentralEntry {
  readonly name: Uint8Array;
  readonly crc: number;
  readonly size: number;
  readonly offset: number;
}

export class ZipWriter {
  private readonly parts: Uint8Array[] = [];
  private readonly entries: CentralEntry[] = [];
  private offset = 0;
  private readonly stamp: { time: number; date: number };

  /** `when` stamps every entry (local time). */
  constructor(when: Date = new Date()) {
    this.stamp = dosDateTime(when);
  }

  /** Entries added so far. */
  get count(): number {
    return this.entries.length;
  }

  /**
   * Adds one stored entry; `bytes` is kept as it is, not copied. `crc` is their CRC-32 when the
   * caller has worked it out already (in slices, say).
   */
  add(name: string, bytes: Uint8Array, crc?: number): void {
    const encoded = new TextEncoder().encode(name);
    if (encoded.length === 0 || encoded.length > 0xffff) throw new Error("bad entry name");
    if (this.entries.length >= MAX_ENTRIES) throw new Error("too many entries");
    const size = bytes.length;
    if (this.offset + 30 + encoded.length + size > MAX_OFFSET) throw new Error("archive too large");
    crc ??= crc32(bytes);
    const header = new Uint8Array(30 + encoded.length);
    const view = new DataView(header.buffer);
    view.setUint32(0, LOCAL_HEADER, true);
    view.setUint16(4, VERSION, true);
    view.setUint16(6, UTF8_NAMES, true);
    view.setUint16(8, 0, true); // stored
    view.setUint16(10, this.stamp.time, true);
    view.setUint16(12, this.stamp.date, true);
    view.setUint32(14, crc, true);
    view.setUint32(18, size, true);
    view.setUint32(22, size, true);
    view.setUint16(26, encoded.length, true);
    view.setUint16(28, 0, true);
    header.set(encoded, 30);
    this.entries.push({ name: encoded, crc, size, offset: this.offset });
    this.parts.push(header, bytes);
    this.offset += header.length + size;
  }

  /** The whole archive as parts, in order: the entries, the central directory, its end. */
  finish(): Uint8Array[] {
    const directoryStart = this.offset;
    const records = this.entries.map((entry) => {
      const record = new Uint8Array(46 + entry.name.length);
      const view = new DataView(record.buffer);
      view.setUint32(0, CENTRAL_HEADER, true);
      view.setUint16(4, VERSION, true); // made by: MS-DOS attributes
      view.setUint16(6, VERSION, true);
      view.setUint16(8, UTF8_NAMES, true);
      view.setUint16(10, 0, true);
      view.setUint16(12, this.stamp.time, true);
      view.setUint16(14, this.stamp.date, true);
      view.setUint32(16, entry.crc, true);
      view.setUint32(20, entry.size, true);
      view.setUint32(24, entry.size, true);
      view.setUint16(28, entry.name.length, true);
      // Extra field, comment, disk, internal and external attributes stay 0.
      view.setUint32(42, entry.offset, true);
      record.set(entry.name, 46);
      return record;
    });
    const directorySize = records.reduce((sum, record) => sum + record.length, 0);
    if (directoryStart + directorySize > MAX_OFFSET) throw new Error("archive too large");
    const end = new Uint8Array(22);
    const view = new DataView(end.buffer);
    view.setUint32(0, END_OF_CENTRAL, true);
    view.setUint16(8, this.entries.length, true);
    view.setUint16(10, this.entries.length, true);
    view.setUint32(12, directorySize, true);
    view.setUint32(16, directoryStart, true);
    return [...this.parts, ...records, end];
  }
}
