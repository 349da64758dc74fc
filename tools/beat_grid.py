#!/usr/bin/python3
"""Prints the beat grid of a level's source MIDI file as JSON: the time in seconds of every quarter note
from the start to the end of the last note, following the file's tempo map. The import benchmark checks
the beats it finds in the rendered song against it.

usage: tools/beat_grid.py tools/levels/NAME.mid > bench/data/NAME.beats.json
"""
import json
import os
import sys

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package_level import first_tempo, seconds_of_ticks  # noqa: E402


def beat_grid(path):
    mid = mido.MidiFile(path)
    last_tick = 0
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type in ("note_on", "note_off"):
                last_tick = max(last_tick, tick)
    ticks = range(0, last_tick + 1, mid.ticks_per_beat)
    return [round(s, 6) for s in seconds_of_ticks(mid, ticks)], first_tempo(mid)


if __name__ == "__main__":
    beats, bpm = beat_grid(sys.argv[1])
    print(json.dumps({"bpm": round(bpm, 4), "beats": beats}))
