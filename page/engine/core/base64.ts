/**
 * Standard base64 for bridge payloads. Encoding writes two output characters at a time from a
 * table of every 12-bit value (4096 pairs) into ASCII bytes, turned into text by one decode:
 * about ten times quicker than building a binary string for `btoa`, most of all the first time
 * (a phrase's megabytes on the page's first start).
 */

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const CODES = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const PAD = 61; // "="
// The output is ASCII, the same in every single-byte encoding; this decoder skips UTF-8's checks.
const ascii = new TextDecoder("latin1");

/** Whether 16-bit words are stored low byte first here (every engine the page runs in). */
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** The two characters of each 12-bit value, as one 16-bit word in this machine's byte order. */
const PAIRS = (() => {
  const pairs = new Uint16Array(4096);
  for (let v = 0; v < 4096; v++) {
    const first = CODES[v >> 6];
    const second = CODES[v & 63];
    pairs[v] = LITTLE_ENDIAN ? first | (second << 8) : (first << 8) | second;
  }
  return pairs;
})();

export function bytesToBase64(bytes: Uint8Array): string {
  const whole = bytes.length - (bytes.length % 3);
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4);
  // Each 3 input bytes give two 12-bit values, each one table word of two characters.
  const words = new Uint16Array(out.buffer, 0, out.length >> 1);
  let w = 0;
  for (let i = 0; i < whole; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    words[w] = PAIRS[v >> 12];
    words[w + 1] = PAIRS[v & 4095];
    w += 2;
  }
  const o = w * 2;
  const rest = bytes.length - whole;
  if (rest > 0) {
    const v = (bytes[whole] << 16) | (rest === 2 ? bytes[whole + 1] << 8 : 0);
    out[o] = CODES[v >> 18];
    out[o + 1] = CODES[(v >> 12) & 63];
    out[o + 2] = rest === 2 ? CODES[(v >> 6) & 63] : PAD;
    out[o + 3] = PAD;
  }
  return ascii.decode(out);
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
