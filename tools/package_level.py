#!/usr/bin/python3
"""Packages one level for the content server: NAME.bin (the chart) and NAME.mp3 (the song).

usage: tools/package_level.py SOURCE.mid NAME [--cdn DIR] [--soundfont SF2] [--bitrate KBPS]
                              [--tail SECONDS] [--allow-offbeat]

SOURCE.mid is a Standard MIDI File holding the arrangement and the chart tracks. Tracks named by a
difficulty tab (SupperEasy, Easy, Medium, Hard, Expert) are the chart; every other track is music.
  - the music tracks (with the tempo track) are rendered by fluidsynth with a General MIDI sound font,
    trimmed to the last note plus a short tail, and encoded by lame (mono, 64 kbps by default);
  - the tempo track and the tab tracks are written as the chart.
The tool refuses a chart whose Easy notes are not on beats, and warns when the song is outside
45-120 seconds, the MP3 is over 1 MB or Easy obstacles come faster than one a second or slower than one
every two seconds. Needs fluidsynth, fluid-soundfont-gm, lame and python3-mido (Debian packages).
"""
import argparse
import array
import os
import statistics
import subprocess
import sys
import tempfile
import wave

import mido

TABS = ["SupperEasy", "Easy", "Medium", "Hard", "Expert"]
DEFAULT_SF2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def track_name(track):
    for msg in track:
        if msg.type == "track_name":
            return msg.name.strip()
    return ""


def has_notes(track):
    return any(m.type == "note_on" and m.velocity > 0 for m in track)


def note_ticks(track):
    now = 0
    out = []
    for m in track:
        now += m.time
        if m.type == "note_on" and m.velocity > 0:
            out.append(now)
    return out


def seconds_of_ticks(mid, ticks):
    """Times of absolute ticks through the tempo changes of all tracks."""
    tempos = []
    for tr in mid.tracks:
        now = 0
        for m in tr:
            now += m.time
            if m.type == "set_tempo":
                tempos.append((now, m.tempo))
    tempos.sort(key=lambda t: t[0])
    out = []
    for tick in ticks:
        sec, last_tick, tempo = 0.0, 0, 500000
        for t, tp in tempos:
            if t > tick:
                break
            sec += mido.tick2second(t - last_tick, mid.ticks_per_beat, tempo)
            last_tick, tempo = t, tp
        out.append(sec + mido.tick2second(tick - last_tick, mid.ticks_per_beat, tempo))
    return out


def first_tempo(mid):
    best = None
    for tr in mid.tracks:
        now = 0
        for m in tr:
            now += m.time
            if m.type == "set_tempo" and (best is None or now < best[0]):
                best = (now, m.tempo)
    return mido.tempo2bpm(best[1]) if best else 120.0


def main():
    ap = argparse.ArgumentParser(description="Package a level: chart and song for the content server.")
    ap.add_argument("source")
    ap.add_argument("name")
    ap.add_argument("--cdn", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cdn"))
    ap.add_argument("--soundfont", default=DEFAULT_SF2)
    ap.add_argument("--bitrate", type=int, default=64)
    ap.add_argument("--tail", type=float, default=2.0, help="seconds kept after the last note ends")
    ap.add_argument("--allow-offbeat", action="store_true", help="accept Easy notes off the beat")
    args = ap.parse_args()

    if not args.name.isascii() or not args.name.replace("_", "").isalnum():
        sys.exit("package_level: level names are plain ASCII letters, digits and underscores")
    src = mido.MidiFile(args.source)
    if src.type == 2:
        sys.exit("package_level: format 2 sources are not supported (tracks must share one tempo map)")
    tpq = src.ticks_per_beat

    tabs, music, conductor = {}, [], []
    for tr in src.tracks:
        name = track_name(tr)
        if name in TABS:
            tabs[name] = tr
        elif has_notes(tr):
            music.append(tr)
        else:
            conductor.append(tr)
    missing = [t for t in TABS if t not in tabs]
    if "Easy" in missing:
        sys.exit("package_level: the source has no track named Easy (the game plays that tab)")
    if missing:
        print("package_level: warning: no track for tab(s) " + ", ".join(missing), file=sys.stderr)
    if not music:
        sys.exit("package_level: the source has no music track to render")

    offbeat = [t for t in note_ticks(tabs["Easy"]) if t % tpq]
    if offbeat and not args.allow_offbeat:
        sys.exit("package_level: %d Easy note(s) off the beat, first at tick %d (beat = %d ticks)"
                 % (len(offbeat), offbeat[0], tpq))

    os.makedirs(args.cdn, exist_ok=True)
    bin_path = os.path.join(args.cdn, args.name + ".bin")
    mp3_path = os.path.join(args.cdn, args.name + ".mp3")

    with tempfile.TemporaryDirectory() as tmp:
        song_mid = mido.MidiFile(type=1, ticks_per_beat=tpq)
        song_mid.tracks.extend(conductor + music)
        song_mid.save(os.path.join(tmp, "music.mid"))
        wav = os.path.join(tmp, "music.wav")
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.5", "-r", "44100", "-F", wav, args.soundfont,
                        os.path.join(tmp, "music.mid")], check=True, stdout=subprocess.DEVNULL)

        # Trim the render to the music plus a short tail with a fade, and find the peak for the encoder.
        with wave.open(wav, "rb") as w:
            channels, rate, width = w.getnchannels(), w.getframerate(), w.getsampwidth()
            frames = w.readframes(w.getnframes())
        if width != 2:
            sys.exit("package_level: fluidsynth wrote %d-byte samples; expected 16-bit" % width)
        samples = array.array("h", frames)
        keep = min(len(samples) // channels, int((song_mid.length + args.tail) * rate))
        samples = samples[: keep * channels]
        fade = min(keep, int(0.5 * rate))
        for i in range(fade):
            g = (fade - i) / fade
            for c in range(channels):
                k = (keep - fade + i) * channels + c
                samples[k] = int(samples[k] * g)
        peak = max(max(samples), -min(samples), 1)
        trimmed = os.path.join(tmp, "trimmed.wav")
        with wave.open(trimmed, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(samples.tobytes())
        scale = min(4.0, 0.89 * 32767 / peak)  # about -1 dBFS
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", str(args.bitrate), "-q", "2", "--scale",
                        "%.3f" % scale, trimmed, mp3_path], check=True)
        duration = keep / rate

    chart = mido.MidiFile(type=1, ticks_per_beat=tpq)
    chart.tracks.extend(conductor + [tabs[t] for t in TABS if t in tabs])
    chart.save(bin_path)

    easy_times = seconds_of_ticks(chart, note_ticks(tabs["Easy"]))
    gaps = [b - a for a, b in zip(easy_times, easy_times[1:])]
    mp3_size = os.path.getsize(mp3_path)
    print("%s: %.1f s, tempo %.1f bpm, mp3 %d KB, chart %d bytes" % (
        args.name, duration, first_tempo(chart), mp3_size // 1024, os.path.getsize(bin_path)))
    print("  notes: " + ", ".join("%s %d" % (t, len(note_ticks(tabs[t]))) for t in TABS if t in tabs))
    if gaps:
        print("  Easy spacing: min %.2f s, median %.2f s, max %.2f s" % (min(gaps), statistics.median(gaps), max(gaps)))
    if not 45 <= duration <= 120:
        print("package_level: warning: the song lasts %.1f s (levels are 45-120 s)" % duration, file=sys.stderr)
    if mp3_size > 1024 * 1024:
        print("package_level: warning: the MP3 is %d KB (keep it under 1 MB)" % (mp3_size // 1024), file=sys.stderr)
    if gaps and (statistics.median(gaps) < 0.9 or statistics.median(gaps) > 2.1):
        print("package_level: warning: Easy obstacles every %.2f s (aim for 1-2 s)" % statistics.median(gaps),
              file=sys.stderr)


if __name__ == "__main__":
    main()
