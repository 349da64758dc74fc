#!/usr/bin/python3
"""Makes the beat-tracking evaluation corpus: 44 songs whose beat times are known because we wrote them.

Each song is composed here as notes on a beat grid (eleven styles: rock, waltz, swing, bossa, funk,
piano, chorale, four-on-the-floor, offbeat reggae, march, ballad), with a tempo map that is steady,
jumps, slows at the end or speeds up, and in some songs with every note moved by a random 10-20 ms.
It is rendered by one of five sources:

  fluid     fluidsynth with /usr/share/sounds/sf2/FluidR3_GM.sf2        (fluid-soundfont-gm)
  timgm     fluidsynth with /usr/share/sounds/sf2/TimGM6mb.sf2          (timgm6mb-soundfont)
  musescore fluidsynth with MuseScore_General (small)                   (musescore-general-soundfont-small)
  freepats  timidity with the freepats patches                          (timidity, freepats)
  sox       drums and notes synthesised by sox one by one, mixed here   (sox)

Every fourth song is stored as MP3 at 128 kbit/s (lame), the rest as WAV. Beside each song,
NAME.beats.json: {"bpm": median tempo, "beats": [seconds...], "tempo": [[seconds, bpm]...], "half":
"tune" | "held" | "extra", "source", "style", "changes": true when the tempo jumps or drifts}. corpus.json lists
them all. The halves were fixed once (even and odd song numbers); the tracker is tuned on "tune" (and
"extra") only.

Beside them, 19 songs for tuning alone (half "extra", numbered from 100: the styles and sounds where the
phase or the level is most often missed), so that a change can be tried on more than the tuning half's
22 songs before the held-out half is measured.

usage: tools/make_beat_corpus.py OUTDIR               (about three minutes; needs the packages above)
       tools/make_beat_corpus.py --extra-only OUTDIR  (adds the 19 tuning songs to a corpus made before)
"""
import array
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

import mido

TPQ = 480
RATE = 44100

SOUNDFONTS = {
    "fluid": ["/usr/share/sounds/sf2/FluidR3_GM.sf2"],
    "timgm": ["/usr/share/sounds/sf2/TimGM6mb.sf2"],
    "musescore": ["/usr/share/sounds/sf2/MuseScore_General.sf3", "/usr/share/sounds/sf3/MuseScore_General.sf3",
                  "/usr/share/sounds/sf2/MuseScore_General.sf2", "/usr/share/sounds/sf3/MuseScore_General_Full.sf3",
                  "/usr/share/sounds/sf3/MuseScore_General.sf2"],
}
FREEPATS_CFG = ["/etc/timidity/freepats.cfg", "/usr/share/doc/timidity/examples/timidity.cfg"]

# Drum keys (General MIDI, channel 10).
KICK, SNARE, RIM, HAT, OPEN_HAT, RIDE, CRASH, CLAVE, SHAKER, TOM = 36, 38, 37, 42, 46, 51, 49, 75, 70, 45

PROGRESSIONS = [[0, 7, 9, 5], [0, 5, 7, 0], [9, 5, 0, 7], [0, 9, 2, 7], [2, 7, 0, 0], [0, 3, 5, 7]]
MINOR = {9, 2, 4}  # roots (from the key) played as minor triads


def triad(root):
    return [root, root + (3 if root % 12 in MINOR else 4), root + 7]


class Song:
    """Notes on a beat grid: (beat, length in beats, channel, program, key, velocity)."""

    def __init__(self, rng, meter=4):
        self.rng = rng
        self.meter = meter
        self.notes = []
        self.key = rng.randrange(0, 12)
        self.prog = rng.choice(PROGRESSIONS)

    def add(self, beat, length, ch, prog, key, vel):
        self.notes.append((beat, length, ch, prog, int(key), max(1, min(127, int(vel)))))

    def chord(self, bar):
        return (self.key + self.prog[bar % len(self.prog)]) % 12

    def drum(self, beat, key, vel):
        self.add(beat, 0.1, 9, 0, key, vel)


def style_rock(s, bars):
    gtr = s.rng.choice([29, 27, 0, 25])
    for b in range(bars):
        r = s.chord(b)
        for q in range(4):
            t = b * 4 + q
            s.drum(t, KICK if q in (0, 2) else SNARE, 110 if q in (0, 2) else 100)
            s.drum(t, HAT, 70)
            s.drum(t + 0.5, HAT, 55)
            s.add(t, 0.9, 1, 33, 28 + r, 100)
            for k in triad(48 + r):
                s.add(t, 0.45, 2, gtr, k, 70 if q % 2 else 85)
        if b % 4 == 3:
            s.drum(b * 4 + 3.5, KICK, 90)
        if b % 8 == 0:
            s.drum(b * 4, CRASH, 90)


def style_waltz(s, bars):
    lead = s.rng.choice([21, 73, 40, 0])
    for b in range(bars):
        r = s.chord(b)
        s.add(b * 3, 0.9, 1, 32, 36 + r, 100)
        for q in (1, 2):
            for k in triad(55 + r):
                s.add(b * 3 + q, 0.6, 2, 48, k, 60)
        s.add(b * 3, 2.0, 3, lead, 67 + r + s.rng.choice([0, 4, 7]), 90)
        s.add(b * 3 + 2, 1.0, 3, lead, 67 + r + s.rng.choice([2, 5, 9]), 75)


def style_swing(s, bars):
    swing = 2 / 3
    for b in range(bars):
        r = s.chord(b)
        for q in range(4):
            t = b * 4 + q
            s.drum(t, RIDE, 85 if q % 2 == 0 else 70)
            if q in (1, 3):
                s.drum(t, HAT, 70)
                s.drum(t + swing, RIDE, 60)
            s.add(t, 0.9, 1, 32, 33 + r + [0, 4, 7, 5][q], 95)
        # piano comping on the swung off-beats
        for pos in s.rng.sample([0, 1 + swing, 2, 2 + swing, 3 + swing], 2):
            for k in triad(52 + r):
                s.add(b * 4 + pos, 0.3, 2, 0, k, 65)
        s.add(b * 4, 1.5, 3, 65, 65 + r, 80)
        s.add(b * 4 + 2 + swing, 1.0, 3, 65, 67 + r, 70)


def style_bossa(s, bars):
    clave = [0, 1.5, 3, 4 + 1, 4 + 2.5]
    for b in range(bars):
        r = s.chord(b)
        for pos in clave:
            if pos < 4:
                s.drum(b * 4 + pos, RIM, 80)
        for e in range(8):
            s.drum(b * 4 + e / 2, SHAKER, 60 if e % 2 else 75)
        s.drum(b * 4, KICK, 90)
        s.drum(b * 4 + 2, KICK, 90)
        s.add(b * 4, 1.4, 1, 32, 36 + r, 100)
        s.add(b * 4 + 1.5, 0.4, 1, 32, 43 + r, 85)
        s.add(b * 4 + 2, 1.4, 1, 32, 43 + r, 95)
        for pos in (0, 1.5, 2.5, 3.5):
            for k in triad(55 + r):
                s.add(b * 4 + pos, 0.4, 2, 24, k, 65)


def style_funk(s, bars):
    for b in range(bars):
        r = s.chord(b)
        for pos in (0, 0.75, 2.5):
            s.drum(b * 4 + pos, KICK, 110)
        s.drum(b * 4 + 1, SNARE, 110)
        s.drum(b * 4 + 3, SNARE, 110)
        for x in range(16):
            s.drum(b * 4 + x / 4, HAT, 75 if x % 2 == 0 else 50)
        for pos, k in ((0, 0), (0.75, 0), (1.5, 12), (2.5, 7), (3.25, 10), (3.75, 12)):
            s.add(b * 4 + pos, 0.2, 1, 36, 28 + r + k, 100)
        for pos in (0.5, 1.75, 3.5):
            for k in triad(60 + r):
                s.add(b * 4 + pos, 0.15, 2, 28, k, 80)


def style_piano(s, bars):
    for b in range(bars):
        r = s.chord(b)
        lo = triad(48 + r)
        for e, k in enumerate([lo[0], lo[2], lo[1], lo[2]] * 2):
            s.add(b * 4 + e / 2, 0.5, 0, 0, k, 75 if e % 2 == 0 else 60)
        for q in range(4):
            if s.rng.random() < 0.8:
                s.add(b * 4 + q, 0.9, 1, 0, 72 + r + s.rng.choice([0, 2, 4, 7, 9]), 85)


def style_chorale(s, bars):
    inst = s.rng.choice([48, 49, 52, 19])
    for b in range(bars):
        for q in range(4):
            r = (s.key + s.rng.choice([0, 5, 7, 9, 2, 4])) % 12
            s.add(b * 4 + q, 1.0, 0, inst, 36 + r, 85)
            for k in triad(55 + r):
                s.add(b * 4 + q, 1.0, 1, inst, k, 75)


def style_four(s, bars):
    lead = s.rng.choice([80, 81, 88, 90])
    for b in range(bars):
        r = s.chord(b)
        for q in range(4):
            t = b * 4 + q
            s.drum(t, KICK, 120)
            s.drum(t + 0.5, OPEN_HAT, 70)
            if q % 2 == 1:
                s.drum(t, 39, 90)  # clap
            s.add(t + 0.5, 0.4, 1, 38, 36 + r, 100)
        for e in range(8):
            s.add(b * 4 + e / 2, 0.3, 2, lead, 60 + r + [0, 7, 12, 7][e % 4], 70)


def style_reggae(s, bars):
    for b in range(bars):
        r = s.chord(b)
        s.drum(b * 4 + 2, KICK, 110)
        s.drum(b * 4 + 2, RIM, 100)
        for e in range(8):
            s.drum(b * 4 + e / 2, HAT, 60)
        for q in range(4):
            for k in triad(60 + r):
                s.add(b * 4 + q + 0.5, 0.25, 2, s.rng.choice([16, 27]), k, 80)
        for pos, k in ((0, 0), (1.5, 7), (2.5, 5), (3, 0)):
            s.add(b * 4 + pos, 0.6, 1, 33, 33 + r + k, 100)


def style_march(s, bars):
    for b in range(bars):
        r = s.chord(b)
        for q in range(2):
            t = b * 2 + q
            s.drum(t, 35 if q == 0 else SNARE, 110 if q == 0 else 90)
            s.drum(t + 0.5, SNARE, 60)
            s.add(t, 0.4, 1, 58, 34 + r + (0 if q == 0 else 7), 100)
            for k in triad(55 + r):
                s.add(t + 0.5, 0.3, 2, 61, k, 70)
        s.add(b * 2, 1.0, 3, 56, 72 + r + s.rng.choice([0, 4, 7]), 95)


def style_ballad(s, bars):
    for b in range(bars):
        r = s.chord(b)
        lo = triad(48 + r)
        pattern = [lo[0], lo[1], lo[2], lo[1] + 12]
        for x in range(16):
            s.add(b * 4 + x / 4, 0.25, 0, 46 if s.key % 2 else 0, pattern[x % 4], 55 if x % 4 else 70)
        s.add(b * 4, 3.9, 1, 49, 36 + r, 70)
        s.drum(b * 4, KICK, 70)
        s.drum(b * 4 + 2, RIM, 60)


STYLES = [("rock", style_rock, 4), ("waltz", style_waltz, 3), ("swing", style_swing, 4), ("bossa", style_bossa, 4),
          ("funk", style_funk, 4), ("piano", style_piano, 4), ("chorale", style_chorale, 4), ("four", style_four, 4),
          ("reggae", style_reggae, 4), ("march", style_march, 2), ("ballad", style_ballad, 4)]
SOURCES = ["fluid", "timgm", "musescore", "freepats", "sox"]
TEMPO_RANGE = {"rock": (100, 150), "waltz": (120, 170), "swing": (110, 180), "bossa": (120, 145), "funk": (85, 110),
               "piano": (70, 120), "chorale": (60, 90), "four": (118, 132), "reggae": (70, 90), "march": (105, 125),
               "ballad": (60, 76)}


def tempo_map(kind, base, beats, rng):
    """bpm of each beat: steady, one jump, several jumps, slowing at the end, speeding up."""
    if kind == "steady":
        return [base] * beats
    if kind == "jump":
        other = base * rng.choice([1.5, 0.75, 1.33, 0.66])
        cut = beats // 2 - beats // 2 % 4
        return [base] * cut + [other] * (beats - cut)
    if kind == "jumps":
        tempos = [base, base * 1.25, base * 0.85, base * 1.4]
        part = beats // 4 - beats // 4 % 4
        return [tempos[min(3, i // part)] for i in range(beats)]
    if kind == "rit":  # the last quarter slows to 60 % of the tempo
        start = beats * 3 // 4
        return [base if i < start else base * (1 - 0.4 * (i - start) / (beats - start)) for i in range(beats)]
    if kind == "accel":  # from 80 % to 125 % of the tempo over the song
        return [base * (0.8 + 0.45 * i / (beats - 1)) for i in range(beats)]
    raise ValueError(kind)


def beat_times(bpms):
    t, out = 0.0, []
    for bpm in bpms:
        out.append(t)
        t += 60.0 / bpm
    return out + [t]


def time_of(beat, times):
    """Seconds at a fractional beat position, linear within each beat."""
    i = min(int(math.floor(beat)), len(times) - 2)
    return times[i] + (beat - i) * (times[i + 1] - times[i])


def write_midi(song, times, bpms, humanise, rng, path):
    mid = mido.MidiFile(ticks_per_beat=TPQ)
    tempo = mido.MidiTrack()
    mid.tracks.append(tempo)
    last = 0
    for i, bpm in enumerate(bpms):
        tick = i * TPQ
        if i == 0 or abs(bpm - bpms[i - 1]) > 1e-9:
            tempo.append(mido.MetaMessage("set_tempo", tempo=int(round(60e6 / bpm)), time=tick - last))
            last = tick
    events = []
    programs = {}
    for beat, length, ch, prog, key, vel in song.notes:
        if beat >= len(bpms) - 1:
            continue
        shift = 0
        if humanise:
            # A random 10-20 ms either way, as a player's timing drifts; in ticks at this beat's tempo.
            ms = rng.uniform(10, 20) * rng.choice([-1, 1])
            shift = int(round(ms / 1000 * bpms[int(beat)] / 60 * TPQ))
        on = max(0, int(round(beat * TPQ)) + shift)
        off = max(on + 1, int(round((beat + length) * TPQ)) + shift)
        if ch != 9:
            programs[ch] = prog
        events.append((on, 1, mido.Message("note_on", channel=ch, note=key, velocity=vel)))
        events.append((off, 0, mido.Message("note_off", channel=ch, note=key, velocity=0)))
    track = mido.MidiTrack()
    mid.tracks.append(track)
    for ch, prog in programs.items():
        track.append(mido.Message("program_change", channel=ch, program=prog, time=0))
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick
    mid.save(path)


def first(paths):
    for p in paths:
        if os.path.exists(p):
            return p
    sys.exit("missing: " + " or ".join(paths) + " (install the packages named in tools/make_beat_corpus.py)")


# --- the sox source: one-shot sounds made by sox, placed on the grid here -------------------------------
SOX_RATE = 44100


def sox_sound(args, cache, tmp):
    # -R: sox's noise from a fixed seed, so the corpus comes out the same each time it is made.
    key = " ".join(args)
    if key not in cache:
        raw = subprocess.run(["sox", "-R", "-n", "-r", str(SOX_RATE), "-c", "1", "-b", "16", "-e", "signed", "-t", "raw", "-"]
                             + args, check=True, capture_output=True).stdout
        cache[key] = array.array("h", raw)
    return cache[key]


def sox_note_args(ch, prog, key, length):
    freq = 440 * 2 ** ((key - 69) / 12)
    if ch == 9:
        return {KICK: ["synth", "0.25", "sine", "120-40", "fade", "0", "0.25", "0.2", "gain", "-3"],
                35: ["synth", "0.25", "sine", "100-40", "fade", "0", "0.25", "0.2", "gain", "-3"],
                SNARE: ["synth", "0.18", "noise", "lowpass", "5000", "fade", "0", "0.18", "0.16", "gain", "-8"],
                39: ["synth", "0.12", "noise", "bandpass", "1500", "800", "fade", "0", "0.12", "0.1", "gain", "-6"],
                RIM: ["synth", "0.05", "square", "1700", "fade", "0", "0.05", "0.045", "gain", "-14"],
                CLAVE: ["synth", "0.05", "sine", "2500", "fade", "0", "0.05", "0.045", "gain", "-10"],
                }.get(key, ["synth", "0.06", "noise", "highpass", "7000", "fade", "0", "0.06", "0.05", "gain", "-16"])
    dur = round(max(0.1, min(1.2, length)) * 20) / 20
    wave_kind = "pluck" if prog in (24, 25, 27, 28, 29, 32, 33, 36, 46, 0) else ("square" if prog >= 80 else "triangle")
    attack = "0.04" if prog in (48, 49, 52, 19, 88) else "0.005"
    return ["synth", "%.3f" % dur, wave_kind, "%.2f" % freq, "fade", "q", attack, "%.3f" % dur, "%.3f" % (dur * 0.6),
            "gain", "-20"]


def render_sox(song, times, humanise, rng, path, tmp):
    total = times[-1] + 2.0
    mix = array.array("f", bytes(4 * int(total * SOX_RATE)))
    cache = {}
    for beat, length, ch, prog, key, vel in song.notes:
        if beat >= len(times) - 1:
            continue
        t = time_of(beat, times)
        if humanise:
            t = max(0.0, t + rng.uniform(0.010, 0.020) * rng.choice([-1, 1]))
        secs = time_of(beat + length, times) - time_of(beat, times)
        sound = sox_sound(sox_note_args(ch, prog, key, secs), cache, tmp)
        start = int(round(t * SOX_RATE))
        gain = vel / 127.0 / 32768.0
        end = min(len(mix), start + len(sound))
        for i in range(start, end):
            mix[i] += sound[i - start] * gain
    peak = max(1e-9, max(abs(v) for v in mix))
    scale = 0.8 / peak * 32767
    pcm = array.array("h", (int(v * scale) for v in mix))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SOX_RATE)
        w.writeframes(pcm.tobytes())


# Every file is written beside its place and moved over what was there, so a corpus copied with hard
# links (cp -al) to make more of it keeps its own files.
def plan():
    """The 44 songs: style, source, tempo kind, humanised, MP3 — fixed, so the corpus is the same each time."""
    kinds = ["steady", "steady", "jump", "steady", "rit", "steady", "accel", "steady", "jumps", "steady", "steady"]
    songs = []
    for i in range(44):
        style = STYLES[i % len(STYLES)]
        source = SOURCES[(i + i // len(STYLES)) % len(SOURCES)]
        kind = kinds[(i * 5 + 3 * (i // len(STYLES))) % len(kinds)]
        songs.append(dict(number=i, style=style, source=source, kind=kind, humanise=(i % 3 == 1),
                          mp3=(i % 4 == 3), half="tune" if i % 2 == 0 else "held"))
    return songs


def plan_extra():
    """19 more songs for tuning only, in the styles and sounds where a tracker most often takes the wrong
    phase or level (syncopated funk and four-on-the-floor in every sound font, chorales, reggae, fast
    swing and waltzes): numbered from 100, their own seeds, so the 44 above and their halves stay as
    they are."""
    songs = []
    groups = [("funk", ["fluid", "timgm", "musescore", "freepats"]), ("four", ["fluid", "timgm", "musescore", "freepats"]),
              ("chorale", ["fluid", "timgm", "musescore", "freepats"]), ("reggae", ["timgm", "musescore", "sox"]),
              ("swing", ["fluid", "sox"]), ("waltz", ["timgm", "musescore"])]
    styles = {s[0]: s for s in STYLES}
    i = 0
    for style, sources in groups:
        for source in sources:
            songs.append(dict(number=100 + i, style=styles[style], source=source, kind="steady" if i % 3 else "jump",
                              humanise=(i % 2 == 0), mp3=(i % 4 == 3), half="extra", seed=7100 + i))
            i += 1
    return songs


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    extra_only = "--extra-only" in sys.argv[1:]
    if len(args) != 1 or any(a.startswith("--") and a != "--extra-only" for a in sys.argv[1:]):
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    sf = {k: None for k in SOUNDFONTS}
    manifest = []
    songs = plan_extra() if extra_only else plan() + plan_extra()
    if extra_only:
        if not os.path.exists(os.path.join(out, "corpus.json")):
            sys.exit(os.path.join(out, "corpus.json") + " not found: --extra-only adds to a corpus made before")
        with open(os.path.join(out, "corpus.json")) as f:
            manifest = [m for m in json.load(f)["songs"] if m["half"] != "extra"]
    with tempfile.TemporaryDirectory() as tmp:
        for p in songs:
            rng = random.Random(p.get("seed", 1000 + p["number"]))
            name, fn, meter = p["style"]
            song = Song(rng, meter)
            base = rng.uniform(*TEMPO_RANGE[name])
            seconds = rng.uniform(32, 44)
            # Enough beats for the song's length at its slowest tempo; cut to whole bars.
            beats = int(seconds * base / 60 * (1.45 if p["kind"] in ("jump", "jumps", "accel") else 1.0))
            beats -= beats % meter
            fn(song, beats // meter)
            bpms = tempo_map(p["kind"], base, beats, rng)
            times = beat_times(bpms)
            stem = "%02d-%s-%s-%s" % (p["number"], name, p["source"], p["kind"])
            wav = os.path.join(tmp, stem + ".wav")
            if p["source"] == "sox":
                render_sox(song, times, p["humanise"], rng, wav, tmp)
            else:
                mid = os.path.join(tmp, stem + ".mid")
                write_midi(song, times, bpms, p["humanise"], rng, mid)
                if p["source"] == "freepats":
                    cfg = first(FREEPATS_CFG)
                    subprocess.run(["timidity", "-c", cfg, "-Ow", "-s", str(RATE), "-o", wav, mid], check=True,
                                   capture_output=True)
                else:
                    if sf[p["source"]] is None:
                        sf[p["source"]] = first(SOUNDFONTS[p["source"]])
                    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", str(RATE), "-F", wav,
                                    sf[p["source"]], mid], check=True, capture_output=True)
            final = os.path.join(out, stem + (".mp3" if p["mp3"] else ".wav"))
            if p["mp3"]:
                subprocess.run(["lame", "--silent", "-b", "128", wav, final + ".new"], check=True)
            else:
                shutil.copy(wav, final + ".new")
            os.replace(final + ".new", final)
            truth = {"bpm": round(sorted(bpms)[len(bpms) // 2], 3), "beats": [round(t, 6) for t in times[:-1]],
                     "tempo": [[round(times[i], 3), round(b, 3)] for i, b in enumerate(bpms)
                               if i == 0 or abs(b - bpms[i - 1]) > 0.05],
                     "half": p["half"], "source": p["source"], "style": name, "kind": p["kind"],
                     "changes": p["kind"] != "steady", "humanised": p["humanise"], "file": os.path.basename(final)}
            with open(os.path.join(out, stem + ".beats.json.new"), "w") as f:
                json.dump(truth, f)
            os.replace(os.path.join(out, stem + ".beats.json.new"), os.path.join(out, stem + ".beats.json"))
            manifest.append({"name": stem, "file": os.path.basename(final), "half": p["half"]})
            print(stem, "%.0f bpm" % base, p["kind"], "humanised" if p["humanise"] else "", flush=True)
    with open(os.path.join(out, "corpus.json.new"), "w") as f:
        json.dump({"songs": manifest}, f, indent=1)
    os.replace(os.path.join(out, "corpus.json.new"), os.path.join(out, "corpus.json"))


if __name__ == "__main__":
    main()
