#!/usr/bin/python3
"""Prints the beat grid of a level's source MIDI file as JSON: the time in seconds of every quarter note
from the start to the end of the last note, following the file's tempo map. The import benchmark checks
the beats it finds in the rendered song against it.

usage: tools/beat_grid.py tools/levels/NAME.mid > bench/data/NAME.beats.json
"""
import json
import sys

import mido


def beat_grid(path):
    mid = mido.MidiFile(path)
    tpq = mid.ticks_per_beat
    tempos = []  # (tick, microseconds per quarter)
    last_tick = 0
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempos.append((tick, msg.tempo))
            if msg.type in ("note_on", "note_off"):
                last_tick = max(last_tick, tick)
    tempos.sort()
    if not tempos or tempos[0][0] != 0:
        tempos.insert(0, (0, 500000))

    def seconds(tick):
        t, prev_tick, prev_tempo = 0.0, 0, tempos[0][1]
        for tt, tempo in tempos[1:]:
            if tt >= tick:
                break
            t += (tt - prev_tick) * prev_tempo / 1e6 / tpq
            prev_tick, prev_tempo = tt, tempo
        return t + (tick - prev_tick) * prev_tempo / 1e6 / tpq

    return [round(seconds(k), 6) for k in range(0, last_tick + 1, tpq)], 60e6 / tempos[0][1]


if __name__ == "__main__":
    beats, bpm = beat_grid(sys.argv[1])
    print(json.dumps({"bpm": round(bpm, 4), "beats": beats}))
