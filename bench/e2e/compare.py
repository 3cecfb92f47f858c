#!/usr/bin/env python3
"""Runs the end-to-end workload with every tool several times in the data
folder (the tools in turn, round after round), prints the median wall time and peak memory of each with the ratios
of Vornic to the others, and checks that all results hold the same rows in
the same order (texts exact, numbers after rounding). Called by run.sh."""
import csv
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def tools(vornic_run, folder):
    return [
        ("Vornic", [vornic_run, os.path.join(folder, "workload.vnx")], "result_vornic.csv"),
        ("SQLite", ["sh", "-c", "sqlite3 < " + os.path.join(HERE, "workload.sql")], "result_sqlite.csv"),
        ("Miller", [os.path.join(HERE, "workload_mlr.sh")], "result_mlr.csv"),
        ("DuckDB 1 thread", ["node", os.path.join(HERE, "workload_duckdb.mjs")], "result_duckdb.csv"),
    ]


def measure(command, folder):
    """Wall seconds, CPU seconds (user + system) and peak resident kilobytes
    of one run. On a shared machine the CPU time is the steadier figure."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + command, cwd=folder,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr))
    user, system, peak = done.stderr.strip().splitlines()[-1].split()
    return wall, float(user) + float(system), int(peak)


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
               if t[0] == "Vornic" or not chosen or any(t[0].startswith(c) for c in chosen)]
    # Interleaved, so that a change in the machine's load falls on every tool alike.
    samples = {name: ([], [], []) for name, _, _ in runners}
    for _ in range(runs):
        for name, command, _ in runners:
            for series, value in zip(samples[name], measure(command, folder)):
                series.append(value)
    table = []
    for name, _, result in runners:
        walls, cpus, peaks = samples[name]
        table.append((name, statistics.median(walls), statistics.median(cpus), max(peaks), result))
        print("  %-16s wall %s  cpu %s" % (name, " ".join("%.2f" % w for w in walls),
                                          " ".join("%.2f" % c for c in cpus)), flush=True)

    vornic = table[0]
    print()
    print("%-16s %9s %9s %9s %9s %9s" % ("tool", "wall s", "Vornic/x", "cpu s", "Vornic/x", "peak MB"))
    for name, wall, cpu, peak, _ in table:
        print("%-16s %9.3f %9.2f %9.3f %9.2f %9.1f"
              % (name, wall, vornic[1] / wall, cpu, vornic[2] / cpu, peak / 1024))
    print("(medians of %d runs; input %.1f MB; Vornic peak memory %.2f x the input bytes)"
          % (runs, input_bytes / 1e6, vornic[3] * 1024 / input_bytes))

    reference = rows_of(os.path.join(folder, vornic[4]))
    ok = True
    for name, _, _, _, result in table[1:]:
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
