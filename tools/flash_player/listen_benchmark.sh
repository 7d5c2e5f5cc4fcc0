#!/usr/bin/env bash
# The listen benchmark: from pressing 在线试听 to the first non-silent sample
# on a PulseAudio null sink, for the first opening in a fresh process (cold)
# and the second (warm), as the median of several runs; and the memory (PSS
# of the program and its web-engine processes) before opening, while playing
# and after closing. Runs under Xvfb with a sound server of its own; nothing
# leaves loopback.
#
#   tools/flash_player/listen_benchmark.sh [--build build] [--runs 5]
#
# Needs the build's listen_probe (cmake --build build --target listen_probe)
# and the set-up's pulseaudio, sox and Xvfb. A report, not a test: it asserts
# nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N]" >&2; exit 2 ;;
  esac
done
probe="$build/tools/flash_player/listen_probe"
[ -x "$probe" ] || { echo "listen_benchmark: build $probe first" >&2; exit 1; }

work="$(mktemp -d /tmp/pindrel-listen-bench.XXXXXX)"
chmod 700 "$work"
export XDG_RUNTIME_DIR="$work"
export PULSE_SERVER="unix:$work/pulse/native"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A sound server with one null sink, for this run alone.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  --load="module-null-sink sink_name=bench_null" --load="module-always-sink" \
  >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink bench_null

for run in $(seq 1 "$runs"); do
  # The recorder stamps every 5 ms block of the sink's monitor with the
  # monotonic clock the probe stamps its clicks with.
  python3 - "$work/blocks.$run" <<'PY' &
import array, signal, subprocess, sys, time
out = open(sys.argv[1], "w")
rec = subprocess.Popen(["parec", "-d", "bench_null.monitor", "--raw", "--format=s16le", "--rate=44100",
                        "--channels=1", "--latency-msec=5"], stdout=subprocess.PIPE)
def stop(*_):
    rec.terminate()
    rec.wait()
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
block = 441 // 2 * 2
while True:
    data = rec.stdout.read(block)
    if not data:
        break
    samples = array.array("h", data)
    out.write("%d %d\n" % (time.monotonic_ns(), max(abs(s) for s in samples)))
    out.flush()
PY
  recorder=$!
  sleep 0.5
  xvfb-run -a -s "-screen 0 1024x768x24" "$probe" 2 4000 3000 >"$work/probe.$run" 2>"$work/probe-err.$run" || true
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  python3 - "$work/probe.$run" "$work/blocks.$run" <<'PY'
import sys
probe = open(sys.argv[1]).read().splitlines()
blocks = [tuple(map(int, l.split())) for l in open(sys.argv[2]) if len(l.split()) == 2]
clicks = {int(l.split()[1]): int(l.split()[2]) for l in probe if l.startswith("click ")}
loud = 0.01 * 32767
out = []
for n, t in sorted(clicks.items()):
    first = next((bt for bt, peak in blocks if bt > t and peak > loud), None)
    out.append("opening %d: first sound %s ms" % (n, "%.0f" % ((first - t) / 1e6) if first else "none"))
    for l in probe:
        if l.startswith("mark %d " % n):
            what, at = l[len("mark %d " % n):].rsplit("| ", 1)
            out.append("    %-42s %6.0f ms" % (what, (int(at) - t) / 1e6))
for l in probe:
    if l.startswith("pss"):
        out.append(l)
print("\n".join(out))
PY
done | tee "$work/report"

python3 - "$work/report" <<'PY'
import re, statistics, sys
text = open(sys.argv[1]).read()
first = {1: [], 2: []}
for n, ms in re.findall(r"opening (\d): first sound (\d+) ms", text):
    first[int(n)].append(int(ms))
def med(v): return "%.0f" % statistics.median(v) if v else "n/a"
print("cold (first opening):  median %s ms of %s" % (med(first[1]), first[1]))
print("warm (second opening): median %s ms of %s" % (med(first[2]), first[2]))
for what in ("before", "playing 1", "after 1", "playing 2", "after 2"):
    v = [int(x) for x in re.findall(r"pss %s (\d+)" % what, text)]
    print("PSS %-10s median %s MB" % (what, "%.0f" % (statistics.median(v) / 1024) if v else "n/a"))
PY
