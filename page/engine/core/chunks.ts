/**
 * Walking the chunk lists of RIFF (WAV, little-endian sizes) and IFF (AIFF, big-endian sizes)
 * files. Every chunk is an id of four characters and a 32-bit size, followed by its data and a
 * pad byte when the size is odd.
 */

/** The four-character tag at `offset`, or "" when it would run past the end. */
export function fourCC(bytes: Uint8Array, offset: number): string {
  if (offset < 0 || offset + 4 > bytes.length) return "";
  return String.fromCharCode(
    bytes[offset],
    bytes[offset + 1],
    bytes[offset + 2],
    bytes[offset + 3],
  );
}

export interface Chunk {
  id: string;
  /** Offset of the chunk's header (its id). */
  start: number;
  /** The size field: data bytes after the 8-byte header, as stated (may run past the end). */
  size: number;
}

/**
 * Calls `visit` for each chunk from `from` while 8 bytes of chunk header remain, until it returns
 * true; answers the chunk it stopped at, or null.
 */
export function findChunk(
  bytes: Uint8Array,
  from: number,
  littleEndian: boolean,
  visit: (chunk: Chunk) => boolean,
): Chunk | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let pos = from;
  while (pos + 8 <= bytes.length) {
    const chunk = {
      id: fourCC(bytes, pos),
      start: pos,
      size: view.getUint32(pos + 4, littleEndian),
    };
    if (visit(chunk)) return chunk;
    pos += 8 + chunk.size + (chunk.size % 2);
  }
  return null;
}

/**
 * An 80-bit IEEE extended-precision number (AIFF sample rates): a 16-bit exponent word, then a
 * 64-bit mantissa as two big-endian 32-bit halves. The sign bit is ignored.
 */
export function readExtended(bytes: Uint8Array, offset: number): number {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const exponent = (view.getUint16(offset, false) & 0x7fff) - 16383 - 63;
  const mantissa =
    view.getUint32(offset + 2, false) * 4294967296 + view.getUint32(offset + 6, false);
  return mantissa * Math.pow(2, exponent);
}
