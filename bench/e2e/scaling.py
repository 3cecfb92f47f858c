#!/usr/bin/env python3
"""How Vornic's cost grows with the data: runs the workload on a small and a
large data folder in pairs (small, large, small, large, ...), so that a
change in the machine's load falls on both sizes alike, and prints each
size's median and least CPU time (user + system, to the microsecond) and the
ratio of the large to the small. Called by scaling.sh."""
import os
import statistics
import sys


def cpu_seconds(vornic_run, folder):
    """CPU seconds (user + system) and peak resident kilobytes of one run."""
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
            os.execv(vornic_run, [vornic_run, "workload.vnx"])
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("failed: %s in %s" % (vornic_run, folder))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    vornic_run, small, large, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    times = {small: [], large: []}
    for _ in range(pairs):
        for folder in (small, large):
            times[folder].append(cpu_seconds(vornic_run, folder)[0])
    for folder in (small, large):
        t = times[folder]
        print("  %-40s cpu median %.3f s, least %.3f s  (%s)" % (
            os.path.basename(folder), statistics.median(t), min(t), " ".join("%.3f" % x for x in t)))
    print("large / small CPU: %.2f (medians), %.2f (least)" % (
        statistics.median(times[large]) / statistics.median(times[small]), min(times[large]) / min(times[small])))


if __name__ == "__main__":
    main()
