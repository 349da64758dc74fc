#!/usr/bin/python3
"""Writes the source MIDI files of our shipped levels (tools/levels/NAME.mid).

Each source holds the arrangement (melody, chords, bass, drums: rendered into the song) and the five
chart tracks named by difficulty tab (SupperEasy, Easy, Medium, Hard, Expert: copied into the chart).
The melodies are public-domain tunes (Beethoven's Ode to Joy, the traditional Greensleeves, Pachelbel's
Canon); the arrangements and the charts are ours.

usage: tools/compose_levels.py [OUTDIR]        (default: tools/levels)
Then package each with tools/package_level.py (see tools/README.md).
"""
import os
import sys

import mido

TPQ = 480
TABS = ["SupperEasy", "Easy", "Medium", "Hard", "Expert"]
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def pitch(name):
    """'C4' = 60, 'F#5', 'Bb3'."""
    base = NOTE_NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        base += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return base + 12 * (int(rest) + 1)


CHORDS = {  # triads as pitch classes from the root
    "": [0, 4, 7], "m": [0, 3, 7],
}


def chord_notes(symbol, octave=4):
    root = symbol[0]
    rest = symbol[1:]
    if rest.startswith("#"):
        root += "#"
        rest = rest[1:]
    base = pitch(root + str(octave))
    return [base + i for i in CHORDS[rest]]


class Song:
    def __init__(self, name, bpm, beats_per_bar):
        self.name = name
        self.bpm = bpm
        self.bar = beats_per_bar
        self.parts = {}  # part name -> (program, channel, [(start_tick, dur_tick, pitch, vel)])
        self.tempo_changes = [(0, bpm)]
        self.melody = []  # (start_tick, dur_tick, pitch) of the tune, for the charts
        self.end_tick = 0
        self.first_chart_tick = 0

    def part(self, name, program, channel):
        self.parts.setdefault(name, (program, channel, []))
        return self.parts[name][2]

    def note(self, part, start_beats, dur_beats, p, vel):
        events = self.parts[part][2]
        events.append((round(start_beats * TPQ), max(1, round(dur_beats * TPQ) - 10), p, vel))
        self.end_tick = max(self.end_tick, round((start_beats + dur_beats) * TPQ))

    def tune(self, start_beats, notes, part="melody", vel=92, transpose=0, record=True):
        """notes: list of (name or None for a rest, beats). Returns the beat after the last note."""
        t = start_beats
        for name, beats in notes:
            if name is not None:
                p = pitch(name) + transpose
                self.note(part, t, beats, p, vel)
                if record:
                    self.melody.append((round(t * TPQ), round(beats * TPQ), p))
            t += beats
        return t

    def write(self, path):
        mid = mido.MidiFile(type=1, ticks_per_beat=TPQ)
        conductor = mido.MidiTrack()
        conductor.append(mido.MetaMessage("track_name", name=self.name, time=0))
        conductor.append(mido.MetaMessage("time_signature", numerator=self.bar, denominator=4, time=0))
        events = [(tick, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm))) for tick, bpm in self.tempo_changes]
        add_delta(conductor, events)
        mid.tracks.append(conductor)
        for name, (program, channel, notes) in self.parts.items():
            track = mido.MidiTrack()
            track.append(mido.MetaMessage("track_name", name=name, time=0))
            ev = []
            if channel != 9:
                ev.append((0, mido.Message("program_change", channel=channel, program=program)))
            for start, dur, p, vel in notes:
                ev.append((start, mido.Message("note_on", channel=channel, note=p, velocity=vel)))
                ev.append((start + dur, mido.Message("note_off", channel=channel, note=p, velocity=0)))
            add_delta(track, ev)
            mid.tracks.append(track)
        for tab, notes in self.charts().items():
            track = mido.MidiTrack()
            track.append(mido.MetaMessage("track_name", name=tab, time=0))
            ev = []
            for start, dur, p in notes:
                ev.append((start, mido.Message("note_on", channel=0, note=p, velocity=100)))
                ev.append((start + dur, mido.Message("note_off", channel=0, note=p, velocity=0)))
            add_delta(track, ev)
            mid.tracks.append(track)
        mid.save(path)

    # ---- charts ----
    def charts(self):
        bar = self.bar * TPQ
        first = self.first_chart_tick
        self.melody.sort()
        last = max(s for s, _, _ in self.melody)
        beats = list(range(first, last + 1, TPQ))
        onsets = sorted({s for s, _, _ in self.melody if s >= first})

        def key_at(tick):
            best = 60
            for s, d, p in self.melody:
                if s <= tick < s + d:
                    best = p
                elif s > tick:
                    break
            return best

        def notes(ticks):
            ticks = sorted(set(ticks))
            out = []
            for i, t in enumerate(ticks):
                nxt = ticks[i + 1] if i + 1 < len(ticks) else t + TPQ
                out.append((t, max(TPQ // 8, min(TPQ, nxt - t) - TPQ // 16), key_at(t)))
            return out

        downbeats = [t for t in beats if (t - first) % bar == 0]
        if self.bar == 4:
            easy = [t for t in beats if (t - first) % (2 * TPQ) == 0]
            super_easy = downbeats
        else:
            easy = downbeats
            super_easy = [t for t in beats if (t - first) % (2 * bar) == 0]
        medium = sorted(set(easy) | {t for t in onsets if t % TPQ == 0})
        hard = sorted(set(beats) | set(onsets))
        eighths = [t for t in range(first, last + 1, TPQ // 2)]
        expert = sorted(set(hard) | set(eighths[1::4]))  # plus the off-beat of every other beat
        return {"SupperEasy": notes(super_easy), "Easy": notes(easy), "Medium": notes(medium),
                "Hard": notes(hard), "Expert": notes(expert)}


def add_delta(track, events):
    events.sort(key=lambda e: (e[0], 0 if e[1].type == "note_off" else 1))
    now = 0
    for tick, msg in events:
        track.append(msg.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=0))


def drums(song, start_bar, bars, style):
    """Simple kit patterns on channel 10, from bar start_bar for `bars` bars."""
    song.part("drums", 0, 9)
    n = song.bar
    for b in range(start_bar, start_bar + bars):
        t0 = b * n
        for beat in range(n):
            t = t0 + beat
            if style == "rock":
                if beat in (0, 2):
                    song.note("drums", t, 0.5, 36, 100)
                if beat in (1, 3):
                    song.note("drums", t, 0.5, 38, 90)
                song.note("drums", t, 0.25, 42, 60)
                song.note("drums", t + 0.5, 0.25, 42, 45)
            elif style == "waltz":
                song.note("drums", t, 0.5, 36 if beat == 0 else 42, 90 if beat == 0 else 55)
                if beat == 2:
                    song.note("drums", t + 0.5, 0.25, 54, 40)
            elif style == "soft":
                if beat == 0:
                    song.note("drums", t, 0.5, 36, 80)
                if beat == 2:
                    song.note("drums", t, 0.5, 37, 60)
                song.note("drums", t + 0.5, 0.25, 42, 40)


def count_in(song):
    song.part("drums", 0, 9)
    for beat in range(song.bar):
        song.note("drums", beat, 0.25, 42 if beat else 49, 70 if beat else 80)


def three_rounds(s, verse, chords, beats_per_chord, bass_fifth_on):
    """The tune three times (piano-ish part, then the lead, then an octave up) over its chords and a
    bass on every beat (the fifth on beat `bass_fifth_on` of each chord). Returns the beat after it."""
    start = 4
    for rnd in range(3):
        part = "melody" if rnd != 1 else "lead"
        s.tune(start, verse, part=part, transpose=12 if rnd == 2 else 0, vel=95)
        for i, c in enumerate(chords):
            t = start + beats_per_chord * i
            for p in chord_notes(c, 4):
                s.note("chords", t, beats_per_chord, p - 12 if rnd == 0 else p, 50)
            root = chord_notes(c, 2)[0]
            for k in range(beats_per_chord):
                s.note("bass", t + k, 1, root + (7 if k == bass_fifth_on else 0), 85)
        bars = len(chords) * beats_per_chord // 4
        drums(s, start // 4, bars, "rock" if rnd else "soft")
        start += len(chords) * beats_per_chord
    return start


def final_chord(s, start):
    """A held C major to end on, with the lead's top note and a crash."""
    for p in chord_notes("C", 4) + [pitch("C5")]:
        s.note("chords", start, 4, p, 70)
    s.note("bass", start, 4, pitch("C2"), 90)
    s.tune(start, [("C5", 4)], part="lead", vel=100)
    s.note("drums", start, 1, 49, 100)


def ode_to_joy():
    s = Song("OdeToJoy", 120, 4)
    s.part("melody", 0, 0)      # piano
    s.part("lead", 56, 1)       # trumpet, second time round
    s.part("chords", 48, 2)     # strings
    s.part("bass", 33, 3)       # fingered bass
    q, h, dq, e = 1, 2, 1.5, 0.5
    a = [("E4", q), ("E4", q), ("F4", q), ("G4", q), ("G4", q), ("F4", q), ("E4", q), ("D4", q),
         ("C4", q), ("C4", q), ("D4", q), ("E4", q)]
    line1 = a + [("E4", dq), ("D4", e), ("D4", h)]
    line2 = a + [("D4", dq), ("C4", e), ("C4", h)]
    line3 = [("D4", q), ("D4", q), ("E4", q), ("C4", q), ("D4", q), ("E4", e), ("F4", e), ("E4", q), ("C4", q),
             ("D4", q), ("E4", e), ("F4", e), ("E4", q), ("D4", q), ("C4", q), ("D4", q), ("G3", h)]
    verse = line1 + line2 + line3 + line2
    chords = ["C", "G", "C", "G", "C", "G", "C", "G", "G", "C", "G", "C", "C", "G", "C", "C"]
    count_in(s)
    s.first_chart_tick = 4 * TPQ
    start = three_rounds(s, verse, chords, 4, 2)
    final_chord(s, start)
    s.note("drums", start, 0.5, 36, 100)
    return s


def greensleeves():
    s = Song("Greensleeves", 138, 3)
    s.part("melody", 73, 0)     # flute
    s.part("guitar", 24, 1)     # nylon guitar
    s.part("bass", 32, 2)       # acoustic bass
    s.part("pad", 48, 3)        # strings, the second time
    verse = [("C5", 2), ("D5", 1), ("E5", 1.5), ("F5", 0.5), ("E5", 1), ("D5", 2), ("B4", 1),
             ("G4", 1.5), ("A4", 0.5), ("B4", 1), ("C5", 2), ("A4", 1), ("A4", 1.5), ("G#4", 0.5), ("A4", 1),
             ("B4", 2), ("G#4", 1), ("E4", 2), ("A4", 1),
             ("C5", 2), ("D5", 1), ("E5", 1.5), ("F5", 0.5), ("E5", 1), ("D5", 2), ("B4", 1),
             ("G4", 1.5), ("A4", 0.5), ("B4", 1), ("C5", 1.5), ("B4", 0.5), ("A4", 1),
             ("G#4", 1.5), ("F#4", 0.5), ("G#4", 1), ("A4", 3), ("A4", 2), (None, 1)]
    chorus = [("G5", 3), ("G5", 1.5), ("F#5", 0.5), ("E5", 1), ("D5", 2), ("B4", 1),
              ("G4", 1.5), ("A4", 0.5), ("B4", 1), ("C5", 2), ("A4", 1), ("A4", 1.5), ("G#4", 0.5), ("A4", 1),
              ("B4", 2), ("G#4", 1), ("E4", 3),
              ("G5", 3), ("G5", 1.5), ("F#5", 0.5), ("E5", 1), ("D5", 2), ("B4", 1),
              ("G4", 1.5), ("A4", 0.5), ("B4", 1), ("C5", 1.5), ("B4", 0.5), ("A4", 1),
              ("G#4", 1.5), ("F#4", 0.5), ("G#4", 1), ("A4", 3), ("A4", 2), ("A4", 1)]
    assert sum(b for _, b in verse) == 48 and sum(b for _, b in chorus) == 48
    verse_chords = ["Am", "C", "G", "Em", "Am", "Am", "E", "E", "Am", "C", "G", "Em", "Am", "E", "Am", "Am"]
    chorus_chords = ["C", "C", "G", "Em", "Am", "Am", "E", "E", "C", "C", "G", "Em", "Am", "E", "Am", "Am"]
    # One bar of guitar alone, then the pickup note.
    s.first_chart_tick = 3 * TPQ
    bar = 3
    start = 3  # the first full bar of the tune starts after one bar of introduction
    for p in chord_notes("Am", 3):
        s.note("guitar", 0, 2.5, p, 60)
    s.tune(2, [("A4", 1)])
    for rnd in range(2):
        for section, chords, melody in (("verse", verse_chords, verse), ("chorus", chorus_chords, chorus)):
            s.tune(start, melody, transpose=0, vel=90 if rnd == 0 else 100)
            for i, c in enumerate(chords):
                t = start + bar * i
                notes = chord_notes(c, 3)
                arp = [notes[0], notes[1], notes[2], notes[1] + 12, notes[2], notes[1]]
                for k, p in enumerate(arp):
                    s.note("guitar", t + 0.5 * k, 0.5, p, 58 if k else 68)
                s.note("bass", t, 2, chord_notes(c, 2)[0], 80)
                s.note("bass", t + 2, 1, chord_notes(c, 2)[2] - 12 if c != "E" else pitch("B1"), 65)
                if rnd == 1:
                    for p in notes:
                        s.note("pad", t, 3, p + 12, 42)
            drums(s, start // bar, 16, "waltz")
            start += bar * 16
    for p in chord_notes("Am", 3):
        s.note("guitar", start, 3, p, 70)
        s.note("pad", start, 3, p + 12, 55)
    s.note("bass", start, 3, pitch("A1"), 85)
    s.tune(start, [("A4", 3)], vel=95)
    s.note("drums", start, 1, 49, 80)
    return s


def canon_in_d():
    s = Song("CanonInD", 96, 4)
    s.part("violin", 40, 0)
    s.part("strings", 48, 1)
    s.part("cello", 42, 2)
    s.part("harp", 46, 3)
    prog = ["D", "A", "Bm", "F#m", "G", "D", "G", "A"]  # two chords a bar
    bass = ["D3", "A2", "B2", "F#2", "G2", "D2", "G2", "A2"]
    v1 = [("F#5", 2), ("E5", 2), ("D5", 2), ("C#5", 2), ("B4", 2), ("A4", 2), ("B4", 2), ("C#5", 2)]
    v2 = [("D5", 2), ("C#5", 2), ("B4", 2), ("A4", 2), ("G4", 2), ("F#4", 2), ("G4", 2), ("E4", 2)]
    v3 = [("D4", 1), ("F#4", 1), ("A4", 1), ("G4", 1), ("F#4", 1), ("D4", 1), ("F#4", 1), ("E4", 1),
          ("D4", 1), ("B3", 1), ("D4", 1), ("A4", 1), ("G4", 1), ("B4", 1), ("A4", 1), ("G4", 1)]
    v4 = [("F#4", 1), ("D4", 1), ("E4", 1), ("C#5", 1), ("D5", 1), ("F#5", 1), ("A5", 1), ("A4", 1),
          ("B4", 1), ("G4", 1), ("A4", 1), ("F#4", 1), ("D4", 1), ("D5", 1), ("D5", 1.5), ("C#5", 0.5)]
    v5 = [("D5", 0.5), ("C#5", 0.5), ("D5", 0.5), ("D4", 0.5), ("C#4", 0.5), ("A4", 0.5), ("E4", 0.5), ("F#4", 0.5),
          ("D4", 0.5), ("D5", 0.5), ("C#5", 0.5), ("B4", 0.5), ("C#5", 0.5), ("F#5", 0.5), ("A5", 0.5), ("B5", 0.5),
          ("G5", 0.5), ("F#5", 0.5), ("E5", 0.5), ("G5", 0.5), ("F#5", 0.5), ("E5", 0.5), ("D5", 0.5), ("C#5", 0.5),
          ("B4", 0.5), ("A4", 0.5), ("G4", 0.5), ("F#4", 0.5), ("E4", 0.5), ("G4", 0.5), ("F#4", 0.5), ("E4", 0.5)]
    plan = [None, v1, v2, v3, v4, v5, v1, v2, v5, v4]
    s.first_chart_tick = 8 * TPQ
    start = 0
    for i, var in enumerate(plan):
        for k, c in enumerate(prog):
            t = start + 2 * k
            s.note("cello", t, 2, pitch(bass[k]), 80)
            if i >= 1:
                for p in chord_notes(c, 4):
                    s.note("strings", t, 2, p - 12, 40 + (10 if i >= 5 else 0))
            if i >= 3:
                notes = chord_notes(c, 4)
                for j, p in enumerate([notes[0], notes[1], notes[2], notes[1]]):
                    s.note("harp", t + 0.5 * j, 0.5, p, 50)
        if var is not None:
            s.tune(start, var, part="violin", transpose=12 if (i >= 6 and var in (v1, v2)) else 0, vel=92)
        if i >= 4:
            drums(s, start // 4, 4, "soft")
        start += 16
    # Slow down over the last two bars, then the final chord.
    rit_start = start - 8
    for k in range(8):
        s.tempo_changes.append((round((rit_start + k) * TPQ), 96 - 4 * (k + 1)))
    for p in chord_notes("D", 4) + [pitch("D3")]:
        s.note("strings", start, 4, p, 65)
    s.note("cello", start, 4, pitch("D2"), 85)
    s.tune(start, [("D5", 4)], part="violin", vel=95)
    return s


def twinkle():
    # "Ah vous dirai-je, maman", the traditional tune: three rounds, the last an octave up.
    s = Song("TwinkleStar", 100, 4)
    s.part("melody", 11, 0)     # vibraphone
    s.part("lead", 73, 1)       # flute
    s.part("chords", 0, 2)      # piano
    s.part("bass", 32, 3)       # acoustic bass
    q, h = 1, 2
    a = [("C4", q), ("C4", q), ("G4", q), ("G4", q), ("A4", q), ("A4", q), ("G4", h),
         ("F4", q), ("F4", q), ("E4", q), ("E4", q), ("D4", q), ("D4", q), ("C4", h)]
    b = [("G4", q), ("G4", q), ("F4", q), ("F4", q), ("E4", q), ("E4", q), ("D4", h)]
    verse = a + b + b + a
    chords = ["C", "F", "C", "G", "F", "C", "G", "C", "C", "F", "C", "G", "C", "F", "C", "G",
              "C", "F", "C", "G", "F", "C", "G", "C"]
    count_in(s)
    s.first_chart_tick = 4 * TPQ
    final_chord(s, three_rounds(s, verse, chords, 2, 1))
    return s


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels")
    os.makedirs(out, exist_ok=True)
    for song in (ode_to_joy(), greensleeves(), canon_in_d(), twinkle()):
        path = os.path.join(out, song.name + ".mid")
        song.write(path)
        print(path)


if __name__ == "__main__":
    main()
