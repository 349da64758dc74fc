#!/usr/bin/env bash
# Where a headless game's resident memory is: stops a headless run of LEVEL in its second game, reads its
# memory map and prints the resident kilobytes by kind (the heap and other anonymous memory, the binary,
# each shared library, most first; and what comes in only through one library the binary names), then
# lets it finish.
# Usage: scripts/memory-map.sh [BUILD_DIR] [LEVEL] [TOP]   (defaults: build, OdeToJoy, 25)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="$(realpath "${1:-build}")/cadencerun"
LEVEL="${2:-OdeToJoy}"
TOP="${3:-25}"
DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT

"$BIN" play --headless --level "$LEVEL" --autoplay --games 20 --log-level none --data-dir "$DATA" \
  --trace "$DATA/trace.jsonl" >/dev/null 2>&1 &
PID=$!
# The second game has begun once the trace says so: start-up and the first download are behind it.
for _ in $(seq 2000); do
  if [ -f "$DATA/trace.jsonl" ] && [ "$(grep -c '"event":"prepare"' "$DATA/trace.jsonl")" -ge 2 ]; then break; fi
  sleep 0.005
done
kill -STOP "$PID"
cp "/proc/$PID/smaps" "$DATA/smaps"
grep -E "VmHWM|VmRSS|RssAnon|RssFile" "/proc/$PID/status"
kill -CONT "$PID"
kill "$PID" 2>/dev/null || true
wait "$PID" 2>/dev/null || true

python3 - "$DATA/smaps" "$BIN" "$TOP" <<'EOF'
import collections, os, re, subprocess, sys
smaps, binary, top = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3])
rss = collections.Counter()
name = None
for line in open(smaps):
    m = re.match(r'^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$', line)
    if m:
        name = m.group(1) or '[anonymous]'
        continue
    if line.startswith('Rss:'):
        rss[name] += int(line.split()[1])
libs = {k: v for k, v in rss.items() if k.startswith('/') and os.path.realpath(k) != binary}
print(f"total resident: {sum(rss.values())} kB")
print(f"  heap and anonymous: {sum(v for k, v in rss.items() if k.startswith('[')) } kB "
      f"({', '.join(f'{k} {v}' for k, v in rss.items() if k.startswith('['))})")
print(f"  the binary: {sum(v for k, v in rss.items() if k.startswith('/') and os.path.realpath(k) == binary)} kB")
print(f"  {len(libs)} shared libraries and files: {sum(libs.values())} kB; the largest:")
for k, v in sorted(libs.items(), key=lambda kv: -kv[1])[:top]:
    print(f"    {v:6d} kB  {os.path.basename(k)}")

# Each library the binary names, with everything it pulls in: what only one of them brings is what
# leaving that one out of the process would save.
def closure(path):
    found = {os.path.realpath(path)}
    for line in subprocess.run(['ldd', path], capture_output=True, text=True).stdout.splitlines():
        m = re.search(r'=> (/\S+)', line)
        if m: found.add(os.path.realpath(m.group(1)))
    return found
needed = re.findall(r'\[(.*?)\]', subprocess.run(['readelf', '-d', binary], capture_output=True, text=True).stdout)
paths = {}
for line in subprocess.run(['ldd', binary], capture_output=True, text=True).stdout.splitlines():
    m = re.match(r'\s*(\S+) => (/\S+)', line)
    if m: paths[m.group(1)] = m.group(2)
brings = {n: closure(paths[n]) for n in needed if n in paths}
only = collections.Counter()
for k, v in libs.items():
    owners = [n for n, s in brings.items() if os.path.realpath(k) in s]
    if len(owners) == 1: only[owners[0]] += v
print("  resident only through one library the binary names:")
for n, v in only.most_common():
    print(f"    {v:6d} kB  {n} ({len(brings[n])} libraries)")
EOF
