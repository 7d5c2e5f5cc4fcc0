#!/usr/bin/env python3
"""Times a download through Pindrel's engine against `curl -o` of the same
file, and measures the window's event-loop latency while three downloads run
at full speed. Everything stays on 127.0.0.1.

    tools/download_benchmark/run_benchmark.py [--build build] [--mebibytes 200]

1. pindrel-bench-file-server serves one file of N MiB (default 200) on
   loopback, as fast as the socket takes it.
2. hyperfine times, side by side in one run,
       curl -s -o FILE URL
       pindrel-bench-fetch URL FILE     (the download engine, the way the window
                                         and pindrel-parse --download use it)
   each run writing a fresh file into --folder (default: a temporary folder
   under /tmp); the script prints each command's mean and median, the ratio
   of the means, and CPU time (user + system) per MiB with its ratio.
3. pindrel-bench-event-loop opens the download window (offscreen), keeps
   three downloads of the file running and notes how late a precise 5 ms
   timer fires, for --seconds seconds: the 50th and 99th percentile and the
   largest lateness, and the MiB/s that arrived meanwhile.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(root, "build"), help="build directory (default: build/)")
    ap.add_argument("--port", type=int, default=18670, help="loopback port of the file server")
    ap.add_argument("--mebibytes", type=int, default=200, help="size of the file (default 200)")
    ap.add_argument("--runs", type=int, default=10, help="hyperfine runs of each command")
    ap.add_argument("--warmup", type=int, default=2)
    ap.add_argument("--seconds", type=int, default=10, help="length of the event-loop measure")
    ap.add_argument("--folder", help="where the files are written (default: a temporary folder under /tmp)")
    args = ap.parse_args()

    tools = os.path.join(args.build, "tools", "download_benchmark")
    server_bin = os.path.join(tools, "pindrel-bench-file-server")
    fetch_bin = os.path.join(tools, "pindrel-bench-fetch")
    loop_bin = os.path.join(tools, "pindrel-bench-event-loop")
    for tool in ("hyperfine", "curl"):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} is not installed (scripts/setup.sh installs it)")
    for b in (server_bin, fetch_bin, loop_bin):
        if not os.path.exists(b):
            raise SystemExit(f"missing {b}: cmake --build {args.build} --target "
                             "pindrel-bench-file-server pindrel-bench-fetch pindrel-bench-event-loop")

    folder = args.folder or tempfile.mkdtemp(prefix="pindrel-download-bench-")
    url = f"http://127.0.0.1:{args.port}/file.bin"
    server = subprocess.Popen([server_bin, "--port", str(args.port), "--mebibytes", str(args.mebibytes)],
                              stdout=subprocess.PIPE, text=True)
    try:
        if server.stdout.readline().strip() != "ready":
            raise SystemExit("the file server did not start")
        curl_file = os.path.join(folder, "curl.bin")
        engine_file = os.path.join(folder, "pindrel.bin")
        export = os.path.join(folder, "hyperfine.json")
        cmds = {
            "curl -o": f"curl -s -o {curl_file} {url}",
            "pindrel engine": f"{fetch_bin} {url} {engine_file}",
        }
        prepare = f"rm -f {curl_file} {engine_file} {engine_file}.part {engine_file}.part.meta"
        argv = ["hyperfine", "-N", "--warmup", str(args.warmup), "--runs", str(args.runs), "--prepare", prepare,
                "--export-json", export]
        for name, cmd in cmds.items():
            argv += ["-n", name, cmd]
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        with open(export) as f:
            results = {r["command"]: r for r in json.load(f)["results"]}

        print(f"{args.mebibytes} MiB over loopback, {args.runs} runs each (hyperfine), files in {folder}")
        print(f"{'command':<16}{'mean s':>9}{'median s':>10}{'MiB/s':>9}{'CPU ms/MiB':>12}")
        figures = {}
        for name in cmds:
            r = results[name]
            cpu = (r["user"] + r["system"]) * 1000 / args.mebibytes
            figures[name] = (r["mean"], cpu)
            print(f"{name:<16}{r['mean']:>9.3f}{r['median']:>10.3f}{args.mebibytes / r['mean']:>9.0f}{cpu:>12.3f}")
        (curl_t, curl_cpu), (eng_t, eng_cpu) = figures["curl -o"], figures["pindrel engine"]
        print(f"time ratio pindrel/curl: {eng_t / curl_t:.2f} (goal <= 1.10)")
        print(f"CPU per MiB ratio pindrel/curl: {eng_cpu / curl_cpu:.2f} (goal <= 1.20)")

        done = subprocess.run([loop_bin, url, folder, str(args.seconds)], check=True, capture_output=True, text=True,
                              env=dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen")))
        loop = json.loads(done.stdout.strip().splitlines()[-1])
        print(f"event loop with three downloads at full speed, {args.seconds} s, {loop['ticks']} ticks of 5 ms: "
              f"lateness p50 {loop['p50_ms']:.2f} ms, p99 {loop['p99_ms']:.2f} ms (goal < 16), "
              f"max {loop['max_ms']:.2f} ms; {loop['mib_per_s']:.0f} MiB/s arrived "
              f"({loop['downloads_started']} downloads started)")
    finally:
        server.terminate()
        server.wait()
        if not args.folder:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
