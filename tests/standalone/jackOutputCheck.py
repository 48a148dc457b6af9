#!/usr/bin/env python3
"""Checks a recording of the standalone app's output against the phrase its preview voice was given.

Usage: jackOutputCheck.py <recording.wav> <phrase.wav> <loopEndSec> <offset s> <gain> <played s>
                          <recorded s> <period>

<loopEndSec> is the loop length the voice was given with the phrase, <offset s> where in the
phrase the play started ("previewPlay" offsetSec), <gain> the preview gain in force, <played s>
the time from "previewPlay" to "previewStop" as the app received them, <recorded s> the length
the recorder was asked for, <period> JACK's period in samples. The recording must:
- be as long as asked (to a few JACK periods) and silent before the play starts;
- hold the phrase, from <offset s> and looped at <loopEndSec> as the voice reads it: found by
  cross-correlation (on envelopes over every lag, then sample by sample around the best one),
  then followed period by period, each matching the phrase sample for sample (correlation
  coefficient above 0.99) at <gain> (least-squares level), with at most 5 % of the periods lost
  or skipped (cycles a busy machine dropped);
- sound for <played s>, give or take the messages' latency and dropped cycles;
- fall silent after the stop and stay silent to the end (at least 1.5 s of it).
Prints the figures; exits 1 with the reasons when a check fails.
"""

import math
import operator
import sys

from wavfile import read_wav

SILENCE = 10 ** (-90 / 20)  # below any 24-bit sample of the phrase


def dot(a, b):
    return math.fsum(map(operator.mul, a, b))


def envelope(channels, block):
    n = len(channels[0]) // block
    mixed = [sum(abs(ch[i]) for ch in channels) for i in range(n * block)]
    return [math.fsum(mixed[k * block : (k + 1) * block]) for k in range(n)]


def best_lag(signal, pattern, lags):
    """The lag in `lags` where `pattern` matches `signal` best (normalised correlation)."""
    pattern_mean = math.fsum(pattern) / len(pattern)
    p = [v - pattern_mean for v in pattern]
    best, best_score = None, -2.0
    for lag in lags:
        window = signal[lag : lag + len(p)]
        if len(window) < len(p):
            break
        mean = math.fsum(window) / len(window)
        w = [v - mean for v in window]
        norm = math.sqrt(dot(w, w) * dot(p, p))
        score = dot(w, p) / norm if norm > 0 else -1.0
        if score > best_score:
            best, best_score = lag, score
    return best, best_score


def main(argv):
    rec_path, phrase_path = argv[1], argv[2]
    loop_end_sec, offset_sec, gain, played_sec, recorded_sec = (float(v) for v in argv[3:8])
    period = int(argv[8])
    rate, rec = read_wav(rec_path)
    phrase_rate, phrase = read_wav(phrase_path)
    failures = []

    def check(ok, text):
        if not ok:
            failures.append(text)

    if phrase_rate != rate:
        print(f"the phrase is at {phrase_rate} Hz, the recording at {rate} Hz", file=sys.stderr)
        return 1
    if len(phrase) == 1:
        phrase = phrase * 2
    if len(rec) != 2:
        print(f"the recording has {len(rec)} channels, not 2", file=sys.stderr)
        return 1
    n, np_ = len(rec[0]), len(phrase[0])
    print(f"recording: {n} frames = {n / rate:.3f} s at {rate} Hz; phrase: {np_ / rate:.6f} s")
    check(abs(n - recorded_sec * rate) <= 4096, f"recording is {n / rate:.3f} s long, want {recorded_sec} s")

    peak = max(max(map(abs, ch)) for ch in rec)
    print(f"recording peak {20 * math.log10(peak) if peak > 0 else -math.inf:.1f} dBFS")
    if peak <= SILENCE:
        print("jackOutputCheck: the recording is silent", file=sys.stderr)
        return 1

    # What the voice plays: the phrase from the offset, looped at loopEndSec (a fractional sample
    # position: after the wrap the voice reads between samples, linearly interpolated), for as
    # long as it played.
    played = int(played_sec * rate)
    end = min(loop_end_sec * rate, float(np_))
    positions, p = [], offset_sec * rate
    for _ in range(played):
        if p >= end - 1.0:
            p = math.fmod(p, max(end, 1.0))
        positions.append(p)
        p += 1.0
    expected = []
    for ch in phrase:
        out = []
        for p in positions:
            i = int(p)
            a = ch[i]
            out.append(a + (ch[min(i + 1, np_ - 1)] - a) * (p - i))
        expected.append(out)

    # Cross-correlation, coarse to fine: 256-sample envelopes of the play's first 2 s over every
    # lag, then 16-sample envelopes of its first second, then its first quarter second sample by
    # sample, each around the lag the step before found. (Only the start: a period the busy
    # machine dropped later on shifts the rest of the play.)
    rec_mono = [a + b for a, b in zip(*rec)]
    exp_mono = [a + b for a, b in zip(*expected)]
    lag, scores = 0, []
    for block, length, lags in ((256, 2 * rate, None), (16, rate, 4 * 256), (1, rate // 4, 4 * 16)):
        length = min(length, played)
        if block == 1:
            signal, pattern = rec_mono, exp_mono[:length]
        else:
            signal, pattern = envelope(rec, block), envelope([ch[:length] for ch in expected], block)
        lag_range = (
            range(0, len(signal) - len(pattern) + 1)
            if lags is None
            else range(max(0, (lag - lags) // block), (lag + lags) // block + 1)
        )
        found, score = best_lag(signal, pattern, lag_range)
        if found is None:
            print("jackOutputCheck: the recording is shorter than the play", file=sys.stderr)
            return 1
        lag = found * block
        scores.append(f"{score:.4f} at {block}")
    print(f"phrase found at {lag / rate:.4f} s into the recording (correlation {', '.join(scores)} samples)")

    # Period by period (JACK's cycles), sample against sample at the gain in force. A cycle the
    # busy machine missed (an xrun) shows as a lost period or as a skip of whole periods in the
    # phrase; both are counted and allowed up to 5 % of the periods, and tracking goes on after
    # a skip.
    def matches(r0, e0, length):
        if e0 < 0 or e0 + length > played or r0 + length > n:
            return None
        sums = []
        for c in range(2):
            x, e = rec[c][r0 : r0 + length], expected[c][e0 : e0 + length]
            ee, xx, xe = dot(e, e), dot(x, x), dot(x, e)
            if ee < 1e-6 * gain * gain:
                if xx > 4e-6 * gain * gain:
                    return None
                continue
            if xx <= 0 or xe / math.sqrt(ee * xx) < 0.99 or abs(xe / ee - gain) > 0.03 * gain:
                return None
            sums.append((ee, xx, xe))
        return sums

    last = max(i for i in range(n) if abs(rec[0][i]) > SILENCE or abs(rec[1][i]) > SILENCE)
    r, e, sums = lag, 0, []
    matched = lost = skipped = 0
    end = min(played, last - lag) - period  # up to the stop, whichever clock saw it first
    while e + period <= end and r + period <= n:
        found = matches(r, e, period)
        if found is None:
            for shift in sorted(range(-8, 9), key=abs)[1:]:
                found = matches(r, e + shift * period, period)
                if found is not None:
                    e += shift * period
                    skipped += abs(shift)
                    break
        if found is None:
            lost += 1
        else:
            matched += 1
            sums += found
        r += period
        e += period
    total = matched + lost
    ee, xx, xe = (math.fsum(t[i] for t in sums) for i in range(3))
    rho = xe / math.sqrt(ee * xx) if ee > 0 and xx > 0 else 0.0
    level = xe / ee if ee > 0 else 0.0
    rms = math.sqrt(xx / (2 * matched * period)) if matched else 0.0
    print(
        f"{matched} of {total} periods of {period} samples match the phrase (correlation {rho:.6f}, "
        f"level {level:.4f} × the phrase at gain {gain:.4f}, RMS {20 * math.log10(rms) if rms > 0 else -math.inf:.1f} dBFS); "
        f"{lost} lost, {skipped} skipped (dropped cycles)"
    )
    check(total >= end // period - 8, f"only {total} periods followed")
    check(lost + skipped <= 0.05 * total, f"{lost} periods lost and {skipped} skipped of {total}")
    check(rho > 0.999 and abs(level - gain) <= 0.02 * gain, f"correlation {rho:.4f} and level {level:.4f}")

    # Silent before the play, sounding for as long as it played, silent after the stop.
    before = max((abs(v) for ch in rec for v in ch[: max(0, lag - 256)]), default=0.0)
    check(before <= SILENCE, f"sound before the play started (peak {before:.2e})")
    # JACK's clock (the recording) and the app's message clock agree to the messages' latency,
    # and less when the machine is so busy that the server drops cycles.
    sounded = (last - lag) / rate
    print(f"sounded {sounded:.3f} s after the phrase started; play to stop took {played_sec:.3f} s in the app")
    check(
        0.85 * played_sec - 0.2 <= sounded <= played_sec + 0.35,
        f"sounded {sounded:.3f} s, want about {played_sec:.3f} s",
    )
    tail = (n - last) / rate
    print(f"silent for the last {tail:.3f} s")
    check(tail >= 1.5, f"only {tail:.3f} s of silence after the stop, want 1.5 s or more")

    if failures:
        for f in failures:
            print(f"jackOutputCheck: {f}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
