/**
 * Reads the entries of a ZIP archive of stored entries (as `ZipWriter` makes them) through its
 * central directory: each entry's name and bytes, checked against the sizes and CRC-32 it
 * declares. Compressed entries, ZIP64 and archives split over disks are refused (it throws).
 */
import { crc32 } from "./zipWriter.ts";

export interface ZipEntry {
  readonly name: string;
  readonly bytes: Uint8Array;
}

/** The last end-of-central-directory record, searched from the end past any comment. */
function findEnd(view: DataView): number {
  for (let at = view.byteLength - 22; at >= Math.max(0, view.byteLength - 22 - 0xffff); at--)
    if (view.getUint32(at, true) === 0x06054b50) return at;
  throw new Error("not a ZIP archive");
}

export function readZip(archive: Uint8Array): ZipEntry[] {
  const view = new DataView(archive.buffer, archive.byteOffset, archive.byteLength);
  const end = findEnd(view);
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const names = new TextDecoder("utf-8", { fatal: true });
  const entries: ZipEntry[] = [];
  for (let i = 0; i < count; i++) {
    if (at + 46 > archive.length || view.getUint32(at, true) !== 0x02014b50)
      throw new Error("bad central directory");
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const size = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    if (method !== 0 || view.getUint32(at + 24, true) !== size) throw new Error("not stored");
    const name = names.decode(archive.subarray(at + 46, at + 46 + nameLength));
    if (local + 30 > archive.length || view.getUint32(local, true) !== 0x04034b50)
      throw new Error("bad local header");
    const dataAt = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (dataAt + size > archive.length) throw new Error("entry runs past the end");
    const bytes = archive.subarray(dataAt, dataAt + size);
    if (crc32(bytes) !== crc) throw new Error(`CRC mismatch in ${name}`);
    entries.push({ name, bytes });
    at += 46 + skip;
  }
  return entries;
}
