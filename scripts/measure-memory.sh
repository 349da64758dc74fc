#!/usr/bin/env bash
# Memory of headless play, on a release build (MEASURE_BUILD_DIR, default build):
#  1. peak resident memory of one game of the longest level (the one with the longest song), from
#     getrusage of the finished child (the same figure /usr/bin/time -v calls "Maximum resident set size");
#  2. growth over many games in one process: resident memory when the 5th game has ended and when the
#     last one has, sampled from /proc while the run goes on (game ends are read from its trace). The
#     process is stopped (SIGSTOP) for each reading, and a reading is only taken while it is still
#     playing: once its trace shows the session's end it may be freeing everything, which once read as
#     -16.8 MB of "growth". The last screen lingers a second, so the last game's reading is a live one.
# Exits non-zero when the peak reaches 100 MB or the growth reaches 2 MB.
#   scripts/measure-memory.sh [GAMES]     (default 50; the growth goal is under 2 MB from game 5 to 1,000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MEASURE_BUILD_DIR:-$root/build}
games=${1:-50}
bin="$build/cadencerun"
[ -x "$bin" ] || { echo "measure-memory: no $bin (build it first: cmake --build $build --target cadencerun)" >&2; exit 1; }
exec /usr/bin/python3 - "$bin" "$root" "$games" <<'PY'
import json, os, resource, signal, subprocess, sys, tempfile, time
bin, root, games = sys.argv[1], sys.argv[2], int(sys.argv[3])
cdn = os.path.join(root, "cdn")
levels = json.load(open(os.path.join(root, "assets/Resources/Config/SceneCfg.json")))
# The longest level is the one with the longest song; the song's length is in the game's own trace, so
# ask each level's chart for its length cheaply: the mp3 size is proportional at one bit rate.
longest = max(levels, key=lambda n: os.path.getsize(os.path.join(cdn, n + ".mp3")) if os.path.exists(os.path.join(cdn, n + ".mp3")) else 0)

def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        return None

with tempfile.TemporaryDirectory() as d:
    trace = os.path.join(d, "one.jsonl")
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    t0 = time.time()
    r = subprocess.run([bin, "play", "--headless", "--level", longest, "--autoplay", "--json", "--trace", trace,
                        "--data-dir", os.path.join(d, "data1"), "--log-level", "error"], capture_output=True, text=True)
    wall = time.time() - t0
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if r.returncode != 0:
        sys.exit("measure-memory: the game failed: " + r.stderr[-2000:])
    song = 0.0
    for line in open(trace):
        e = json.loads(line)
        if e.get("event") == "download_done" and e.get("kind") == "song":
            song = e.get("length", 0.0)
    print(f"one game of {longest} (song {song:.1f} s, {json.loads(r.stdout)['frames']} frames): "
          f"peak RSS {peak / 1024:.1f} MB{'' if peak > before else ' (not above an earlier child)'}, wall {wall:.1f} s")

    # Many games in one process: OdeToJoy is open from the start, so every game can be the same level.
    trace = os.path.join(d, "many.jsonl")
    p = subprocess.Popen([bin, "play", "--headless", "--level", "OdeToJoy", "--autoplay-miss", "0.2", "--games",
                          str(games), "--then", "retry", "--linger", "1", "--trace", trace, "--data-dir",
                          os.path.join(d, "data2"), "--log-level", "error"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples = {}
    ends = 0
    pos = 0
    ended = False  # the trace has shown the session's end: no more readings

    def new_lines():
        """Whole lines written since the last call; a torn last line is read again next time."""
        start = pos
        try:
            with open(trace, "rb") as f:
                f.seek(start)
                chunk = f.read()
        except FileNotFoundError:
            return [], start
        cut = chunk.rfind(b"\n") + 1
        return chunk[:cut].decode(errors="replace").splitlines(), start + cut

    while p.poll() is None:
        lines, pos = new_lines()
        for line in lines:
            if '"event":"session_end"' in line:
                ended = True
            elif '"event":"game_end"' in line:
                ends += 1
                if ended:
                    continue
                try:
                    os.kill(p.pid, signal.SIGSTOP)
                except ProcessLookupError:
                    break
                try:
                    # Stopped: whatever it wrote up to now is all it did. A session end among it means
                    # the reading could be of a process tearing down.
                    more, pos = new_lines()
                    lines.extend(more)
                    if not any('"event":"session_end"' in m for m in more):
                        kb = rss_kb(p.pid)
                        if kb:
                            samples[ends] = kb
                finally:
                    os.kill(p.pid, signal.SIGCONT)
        time.sleep(0.005)
    if p.returncode != 0:
        sys.exit(f"measure-memory: the {games}-game run failed ({p.returncode})")
    marks = [n for n in (1, 5, 10, 25, 50, 100, 250, 500, games) if n in samples and n <= games]
    marks = sorted(set(marks))
    print(f"{games} games in one process: RSS after game " + ", ".join(f"{n}: {samples[n] / 1024:.1f} MB" for n in marks))
    failed = peak / 1024 >= 100
    if 5 in samples and games in samples:
        growth = (samples[games] - samples[5]) / 1024
        print(f"growth from game 5 to game {games}: {growth:+.1f} MB")
        failed = failed or growth >= 2
    elif games >= 5:
        print("measure-memory: no live reading of game 5 or of the last game", file=sys.stderr)
        failed = True
    if failed:
        sys.exit("measure-memory: over the goals (peak under 100 MB, under 2 MB of growth)")
PY
