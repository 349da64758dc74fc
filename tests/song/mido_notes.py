#!/usr/bin/python3
"""Independent reading of a chart for the chart reader's tests: python3-mido parses the file and times
the notes; we print them as JSON, grouped by track in note-on order.

usage: mido_notes.py FILE [TRACKNAME]
Output: {"tempo": bpm, "tracks": {"<index>": [[time, duration, key], ...]}, "names": [...]}
Only selected tracks are listed (all when TRACKNAME is absent or names no track).
"""
import json
import sys

import mido


def absolute(track):
    now = 0
    out = []
    for msg in track:
        now += msg.time
        out.append((now, msg))
    return out


def to_delta(pairs):
    track = mido.MidiTrack()
    last = 0
    for tick, msg in pairs:
        track.append(msg.copy(time=tick - last))
        last = tick
    return track


def main():
    path = sys.argv[1]
    wanted = sys.argv[2] if len(sys.argv) > 2 else ""
    raw = open(path, "rb").read()
    division = int.from_bytes(raw[12:14], "big")
    smpte = division & 0x8000
    mid = mido.MidiFile(path)
    names = []
    for t in mid.tracks:
        name = ""
        for m in t:
            if m.type == "track_name":
                name = m.name
                break
        names.append(name)
    selected = list(range(len(mid.tracks)))
    if wanted:
        named = [i for i, n in enumerate(names) if n.strip().lower() == wanted.strip().lower()]
        if named:
            selected = named

    abs_tracks = [absolute(t) for t in mid.tracks]
    tempo_pairs_all = sorted(
        [(tick, m) for tr in abs_tracks for tick, m in tr if m.type == "set_tempo"], key=lambda p: p[0])
    first_tempo = None

    out = {}
    for i in selected:
        if mid.type == 2:
            tempo_pairs = [(tick, m) for tick, m in abs_tracks[i] if m.type == "set_tempo"]
        else:
            tempo_pairs = tempo_pairs_all
        events = [(tick, m) for tick, m in abs_tracks[i] if m.type in ("note_on", "note_off")]
        times = []
        if smpte:
            fps = 256 - (division >> 8)
            tpf = division & 0xFF
            rate = (30000.0 / 1001.0 if fps == 29 else float(fps)) * tpf
            times = [tick / rate for tick, _ in events]
            end = abs_tracks[i][-1][0] / rate if abs_tracks[i] else 0.0
        else:
            # mido times the merged stream itself: tempo changes first, then this track's notes.
            merged = mido.merge_tracks([to_delta(tempo_pairs), to_delta(events + [(abs_tracks[i][-1][0], mido.MetaMessage("marker", text="end"))])])
            single = mido.MidiFile(type=0, ticks_per_beat=mid.ticks_per_beat)
            single.tracks.append(merged)
            now = 0.0
            for msg in single:
                now += msg.time
                if msg.type in ("note_on", "note_off"):
                    times.append(now)
                elif msg.type == "marker" and msg.text == "end":
                    end = now
        notes = []
        open_notes = {}
        for (tick, m), t in zip(events, times):
            key = (m.channel, m.note)
            if m.type == "note_on" and m.velocity > 0:
                open_notes.setdefault(key, []).append(len(notes))
                notes.append([t, None, m.note])
            else:
                q = open_notes.get(key)
                if q:
                    j = q.pop(0)
                    notes[j][1] = t - notes[j][0]
        for n in notes:
            if n[1] is None:
                n[1] = end - n[0]
        out[str(i)] = notes
    if tempo_pairs_all:
        if mid.type == 2:
            for tr in abs_tracks:
                tp = [m for _, m in tr if m.type == "set_tempo"]
                if tp:
                    first_tempo = tp[0]
                    break
        else:
            t0 = tempo_pairs_all[0][0]
            first_tempo = [m for tick, m in tempo_pairs_all if tick == t0][-1]
    tempo = 120.0 if first_tempo is None else mido.tempo2bpm(first_tempo.tempo)
    print(json.dumps({"tempo": tempo, "tracks": out, "names": names}))


if __name__ == "__main__":
    main()
