/**
 * Standard base64 for bridge payloads. Bytes are turned into a binary string in chunks of 32768
 * so that no single `String.fromCharCode` call receives an oversized argument list.
 */

const CHUNK_BYTES = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK_BYTES) {
    // A typed array serves as the argument list as it is: no copy into a plain array.
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK_BYTES) as never));
  }
  return btoa(parts.join(""));
}

/** Decodes standard base64 (white space ignored); null when the text is not valid base64. */
export function base64ToBytes(text: string): Uint8Array | null {
  let binary: string;
  try {
    binary = atob(text.replace(/\s+/g, ""));
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
