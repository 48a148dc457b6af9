"""Reads the WAV and RF64 files the end-to-end checks compare (recordings, phrases, exports)."""

import struct


def read_wav(path):
    """(rate, [channels of floats in -1..1]) for PCM 16/24/32-bit or 32-bit float WAV/RF64."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt, samples, big_size = 12, None, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos : pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if chunk == b"ds64":
            big_size = struct.unpack_from("<Q", data, pos + 8 + 8)[0]
        if chunk == b"data" and size == 0xFFFFFFFF and big_size is not None:
            size = big_size
        body = data[pos + 8 : pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    width = bits // 8
    count = len(samples) // (width * channels)
    raw = samples[: count * width * channels]
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{count * channels}f", raw)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{count * channels}h", raw)]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack(f"<{count * channels}i", raw)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(raw[i : i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(raw), 3)]
    else:
        raise ValueError(f"{path}: unsupported WAV format {tag}, {bits} bits")
    return rate, [list(values[c::channels]) for c in range(channels)]
