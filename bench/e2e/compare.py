#!/usr/bin/env python3
"""Runs the end-to-end workload with every tool several times in the data
folder (the tools in turn, round after round), prints the median wall time and peak memory of each with the ratios
of Vornic to the others, and checks that all results hold the same rows in
the same order (texts exact, numbers after rounding). Called by run.sh.
BASELINE=path/to/vornic-run adds another build of Vornic as a tool of its
own ("Vornic baseline"), run in the same rounds, to compare two builds."""
import csv
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def tools(vornic_run, folder):
    baseline = os.environ.get("BASELINE")
    return [
        ("Vornic", [vornic_run, os.path.join(folder, "workload.vnx")], "result_vornic.csv"),
    ] + ([("Vornic baseline", [baseline, os.path.join(folder, "workload.vnx")], "result_vornic.csv")]
         if baseline else []) + [
        ("SQLite", ["sh", "-c", "sqlite3 < " + os.path.join(HERE, "workload.sql")], "result_sqlite.csv"),
        ("Miller", [os.path.join(HERE, "workload_mlr.sh")], "result_mlr.csv"),
        ("DuckDB 1 thread", ["node", os.path.join(HERE, "workload_duckdb.mjs")], "result_duckdb.csv"),
    ]


def huge_kb(pid):
    """The process's anonymous memory in transparent huge pages, in kB (0 once
    it has ended)."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("AnonHugePages:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def huge_page_setting():
    """The system's transparent huge page setting (the bracketed word)."""
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            words = f.read().split()
    except OSError:
        return "none"
    return next((w[1:-1] for w in words if w.startswith("[")), "unknown")


def measure(command, folder):
    """Wall seconds, CPU seconds (user + system), peak resident kilobytes,
    minor page faults, the most anonymous huge-page kilobytes seen (read from
    /proc every 50 ms while it runs) and system CPU seconds of one run. On a
    shared machine the CPU time is the steadier figure; the faults, the huge
    pages and the system time show whether the system handed out huge pages."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=errors)
        huge = [0]
        done = threading.Event()

        def sample():
            while not done.wait(0.05):
                huge[0] = max(huge[0], huge_kb(child.pid))

        sampler = threading.Thread(target=sample)
        sampler.start()
        # wait4 rather than Popen.wait: it returns the run's own usage.
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        done.set()
        sampler.join()
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            errors.seek(0)
            sys.exit("failed: %s\n%s" % (" ".join(command), errors.read().decode(errors="replace")))
    return (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, usage.ru_minflt, huge[0],
            usage.ru_stime)


def rows_of(path):
    with open(path, newline="") as f:
        table = list(csv.reader(f))
    return table[1:]


def same_cell(a, b):
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    # Sums of doubles in another order differ in the last bits.
    return round(x, 2) == round(y, 2) or abs(x - y) <= 1e-9 * max(abs(x), abs(y))


def main():
    folder, vornic_run, runs = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    input_bytes = sum(os.path.getsize(os.path.join(folder, n)) for n in ("facts.csv", "customers.csv"))
    chosen = os.environ.get("TOOLS", "").split()
    runners = [t for t in tools(vornic_run, folder)
               if t[0].startswith("Vornic") or not chosen or any(t[0].startswith(c) for c in chosen)]
    # Interleaved, so that a change in the machine's load falls on every tool alike.
    samples = {name: ([], [], [], [], [], []) for name, _, _ in runners}
    vornic_results = set()  # each Vornic build's result, which must be the same bytes
    load_before = os.getloadavg()
    for _ in range(runs):
        for name, command, result in runners:
            for series, value in zip(samples[name], measure(command, folder)):
                series.append(value)
            if result == "result_vornic.csv":
                with open(os.path.join(folder, result), "rb") as f:
                    vornic_results.add(hashlib.sha256(f.read()).hexdigest())
    table = []
    for name, _, result in runners:
        walls, cpus, peaks, faults, huge, systems = samples[name]
        table.append((name, statistics.median(walls), statistics.median(cpus), max(peaks),
                      statistics.median(faults), max(huge), result, statistics.median(systems)))
        print("  %-16s wall %s  cpu %s" % (name, " ".join("%.2f" % w for w in walls),
                                          " ".join("%.2f" % c for c in cpus)), flush=True)

    vornic = table[0]
    print()
    print("%-16s %9s %9s %9s %9s %9s %9s %11s %9s" % ("tool", "wall s", "Vornic/x", "cpu s", "Vornic/x", "sys s",
                                                   "peak MB", "min faults", "huge MB"))
    for name, wall, cpu, peak, faults, huge, _, system in table:
        print("%-16s %9.3f %9.2f %9.3f %9.2f %9.3f %9.1f %11d %9.1f"
              % (name, wall, vornic[1] / wall, cpu, vornic[2] / cpu, system, peak / 1024, faults, huge / 1024))
    print("(medians of %d runs, the minor page faults and system time too; huge MB the most anonymous memory"
          % runs)
    print(" in transparent huge pages seen in any run; transparent huge pages: %s; load averages (1, 5, 15 min)"
          " %s before, %s after;" % (huge_page_setting(), " ".join("%.1f" % x for x in load_before),
                                     " ".join("%.1f" % x for x in os.getloadavg())))
    print(" input %.1f MB; Vornic peak memory %.2f x the input bytes)"
          % (input_bytes / 1e6, vornic[3] * 1024 / input_bytes))
    if len(vornic_results) > 1:
        print("MISMATCH: the Vornic builds' results differ")

    reference = rows_of(os.path.join(folder, vornic[6]))
    ok = len(vornic_results) == 1
    for name, _, _, _, _, _, result, _ in table[1:]:
        if result == vornic[6]:
            continue
        other = rows_of(os.path.join(folder, result))
        if len(other) != len(reference):
            print("MISMATCH: %s has %d rows, Vornic %d" % (name, len(other), len(reference)))
            ok = False
            continue
        for i, (a, b) in enumerate(zip(reference, other)):
            if len(a) != len(b) or not all(same_cell(x, y) for x, y in zip(a, b)):
                print("MISMATCH: row %d: Vornic %s, %s %s" % (i + 1, a, name, b))
                ok = False
                break
    print("results: %d rows, %s" % (len(reference), "all tools agree" if ok else "tools DISAGREE"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
