#!/usr/bin/python3
"""Starts N copies of one command at once and waits for all of them:

    concurrent_runs.py N -- COMMAND [ARG...]

Prints one line: how many ended with status 0, the median and the longest time from the common
start to each one's end (ms), and the largest and the median peak memory of one run (KiB).
Exits 1 unless every run ended with status 0.
"""

import os
import statistics
import subprocess
import sys
import time


def main():
    n = int(sys.argv[1])
    command = sys.argv[3:] if sys.argv[2] == "--" else sys.argv[2:]
    start = time.monotonic()
    procs = {}
    for _ in range(n):
        p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs[p.pid] = p
    times, peaks, ok = [], [], 0
    while procs:
        pid, status, usage = os.wait4(-1, 0)
        if pid not in procs:
            continue
        times.append((time.monotonic() - start) * 1000)
        peaks.append(usage.ru_maxrss)
        ok += 1 if os.waitstatus_to_exitcode(status) == 0 else 0
        procs.pop(pid).returncode = os.waitstatus_to_exitcode(status)
    print(f"{ok} {statistics.median(times):.0f} {max(times):.0f} {max(peaks)} {statistics.median(peaks):.0f}")
    sys.exit(0 if ok == n else 1)


if __name__ == "__main__":
    main()
