#!/usr/bin/env python3
"""Checks what the end-to-end run in Ardour left behind (tests/daw/ardour.sh).

Usage:
  dawCheck.py region <session.ardour> <track name> <export.wav>
      The track's playlist holds a region, and its sources (the files Ardour imported into the
      session, one per channel) hold the export's audio sample for sample (to 24-bit
      resolution). Prints "regions <n> ..." with the largest difference.
  dawCheck.py bar <recording.wav> <phrase.wav> <offset s>
      <recording.wav> has three channels: the master's two and the metronome's first. Finds the
      clicks, tells the downbeat clicks (the bar lines: another sound than the other beats) from
      the rest, finds where the audition starts in the master (the phrase from <offset s>, by
      its first sound), and prints "offset <ms>" from the nearest bar line, with the rest of the
      figures. Exits 1 when the audition is more than 10 ms from a bar line.
Exits 2 when the input cannot be read.
"""

import math
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standalone"))
from wavfile import read_wav  # noqa: E402

TOLERANCE_MS = 10.0


def region(session_path, track_name, export_path):
    tree = ET.parse(session_path)
    top = tree.getroot()
    track = next((r for r in top.iter("Route") if r.get("name") == track_name), None)
    if track is None:
        print(f"no track named {track_name} in {session_path}", file=sys.stderr)
        return 2
    track_id = track.get("id")
    playlists = [p for p in top.iter("Playlist") if p.get("orig-track-id") == track_id]
    regions = [r for p in playlists for r in p.findall("Region")]
    if not regions:
        print(f"regions 0 on {track_name} ({len(playlists)} playlists)")
        return 1
    sources = {s.get("id"): s for s in top.iter("Source")}
    region_node = regions[-1]
    channels = []
    for i in range(8):
        source_id = region_node.get(f"source-{i}")
        if source_id is None:
            break
        source = sources.get(source_id)
        if source is None:
            print(f"region source {source_id} not in the session", file=sys.stderr)
            return 1
        channels.append(source)
    # Imported sources are the session's own files, one per channel, in
    # interchange/<session folder name>/audiofiles.
    interchange = os.path.join(os.path.dirname(session_path), "interchange")
    audio = []
    for source in channels:
        file_name = source.get("name")
        paths = [os.path.join(interchange, d, "audiofiles", file_name) for d in sorted(os.listdir(interchange))]
        path = next((p for p in paths if os.path.isfile(p)), None)
        if path is None:
            print(f"source file {file_name} not found", file=sys.stderr)
            return 1
        _, data = read_wav(path)
        audio.append(data[min(int(source.get("channel", "0")), len(data) - 1)])
    export_rate, export = read_wav(export_path)
    print(
        f"regions {len(regions)} on {track_name}: "
        f"{len(audio)} channels from {', '.join(s.get('name') for s in channels)}; "
        f"export {len(export[0])} frames at {export_rate} Hz, source {len(audio[0])} frames"
    )
    if len(audio) != len(export) or len(audio[0]) != len(export[0]):
        print("the region's audio is not the export's length or width", file=sys.stderr)
        return 1
    worst = max(abs(a - b) for got, want in zip(audio, export) for a, b in zip(got, want))
    print(f"largest difference from the export {worst:.3g} (region start {region_node.get('start')}, length {region_node.get('length')})")
    return 0 if worst <= 1.5 / 8388608.0 else 1


def onsets(samples, threshold, quiet):
    """Indices where the signal first exceeds `threshold` after at least `quiet` samples below."""
    found, last = [], -quiet - 1
    for i, v in enumerate(samples):
        if abs(v) > threshold:
            if i - last > quiet:
                found.append(i)
            last = i
    return found


def crossings(samples, start, length):
    seg = samples[start : start + length]
    return sum(1 for a, b in zip(seg, seg[1:]) if (a < 0) != (b < 0))


def bar(recording_path, phrase_path, offset_sec):
    rate, rec = read_wav(recording_path)
    phrase_rate, phrase = read_wav(phrase_path)
    if len(rec) != 3:
        print(f"the recording has {len(rec)} channels, not 3", file=sys.stderr)
        return 2
    if phrase_rate != rate:
        print(f"the phrase is at {phrase_rate} Hz, the recording at {rate} Hz", file=sys.stderr)
        return 2
    master = [abs(a) + abs(b) for a, b in zip(rec[0], rec[1])]
    click = rec[2]
    click_peak = max(map(abs, click), default=0.0)
    if click_peak <= 0:
        print("no metronome in the recording", file=sys.stderr)
        return 1
    clicks = onsets(click, click_peak * 0.05, rate // 20)
    if len(clicks) < 4:
        print(f"only {len(clicks)} clicks in the recording", file=sys.stderr)
        return 1
    # The downbeat's click sounds higher: count zero crossings over its first 10 ms.
    window = rate // 100
    pitch = [crossings(click, c, window) for c in clicks]
    high = max(pitch)
    downbeats = [c for c, p in zip(clicks, pitch) if p >= (high + min(pitch)) / 2] if high > min(pitch) + 2 else []
    beats = [(b - a) / rate for a, b in zip(clicks, clicks[1:])]
    print(
        f"clicks {len(clicks)}, {len(downbeats)} downbeats; beat spacing {min(beats) * 1000:.1f}-"
        f"{max(beats) * 1000:.1f} ms (120 BPM: 500 ms)"
    )
    if not downbeats:
        # No louder or higher downbeat: the roll started on a bar line, every fourth click.
        downbeats = clicks[::4]
        print("no downbeat sound told apart; every fourth click from the first taken as the bar lines")

    # The phrase's first sound from the offset, and the master's first sound: the same point.
    mono = [abs(a) + abs(b) for a, b in zip(*phrase)] if len(phrase) == 2 else [2 * abs(a) for a in phrase[0]]
    first = int(offset_sec * rate)
    rest = mono[first:]
    peak_phrase = max(rest, default=0.0)
    peak_master = max(master, default=0.0)
    if peak_master <= 1e-6 or peak_phrase <= 0:
        print("the master is silent: the audition never sounded", file=sys.stderr)
        return 1
    phrase_lead = next(i for i, v in enumerate(rest) if v > peak_phrase * 0.05)
    master_onset = next(i for i, v in enumerate(master) if v > peak_master * 0.05)
    start = master_onset - phrase_lead
    nearest = min(downbeats, key=lambda d: abs(d - start))
    offset_ms = (start - nearest) * 1000.0 / rate
    beat_nearest = min(clicks, key=lambda d: abs(d - start))
    print(
        f"audition starts at {start / rate:.4f} s (first sound {master_onset / rate:.4f} s, "
        f"{phrase_lead} samples into the phrase); nearest bar line {nearest / rate:.4f} s, "
        f"nearest beat {beat_nearest / rate:.4f} s"
    )
    print(f"offset {offset_ms:.2f} ms from the bar line")
    return 0 if abs(offset_ms) <= TOLERANCE_MS else 1


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "region":
            return region(argv[2], argv[3], argv[4])
        if len(argv) == 5 and argv[1] == "bar":
            return bar(argv[2], argv[3], float(argv[4]))
    except (OSError, ValueError, ET.ParseError) as e:
        print(f"dawCheck: {e}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
