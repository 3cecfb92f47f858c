#!/usr/bin/env python3
"""Writes the end-to-end workload into a folder: facts.csv (1,000,000 rows by
default) and customers.csv (100,000 rows). The generator is a fixed 64-bit
LCG of its own, so the files are byte-identical for a seed on every machine
and Python version. About 9% of the facts name a customer that
customers.csv lacks, so the natural join drops rows; some notes hold a comma
or a quote, so every reader's quoting is exercised."""
import os
import sys

REGIONS = ["north", "south", "east", "west", "centre", "coast", "hills", "islands"]
SEGMENTS = ["retail", "wholesale", "online", "public", "partner"]
WORDS = ["red", "blue", "green", "fast", "slow", "big", "small", "new", "old", "spare",
         "boxed", "loose", "gift", "bulk", "promo", "return"]


class Lcg:
    """Knuth's MMIX LCG; the high bits are the random ones."""

    def __init__(self, seed):
        self.state = (seed * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return ((self.state >> 33) * n) >> 31


def note(rng):
    kind = rng.below(20)
    a, b = WORDS[rng.below(len(WORDS))], WORDS[rng.below(len(WORDS))]
    if kind == 0:
        return '"%s, %s"' % (a, b)           # a comma inside quotes
    if kind == 1:
        return '"%s ""%s"""' % (a, b)        # doubled quotes inside quotes
    return "%s %s" % (a, b)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    facts = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    customers = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261212
    os.makedirs(folder, exist_ok=True)
    rng = Lcg(seed)
    with open(os.path.join(folder, "customers.csv"), "w", newline="\n") as f:
        f.write("customer,name,segment\n")
        for c in range(customers):
            f.write("C%06d,name %d,%s\n" % (c, rng.below(1_000_000), SEGMENTS[rng.below(len(SEGMENTS))]))
    unknown = customers // 10  # customers beyond the file: dropped by the join
    with open(os.path.join(folder, "facts.csv"), "w", newline="\n") as f:
        f.write("id,customer,region,product,qty,price,date,note\n")
        lines = []
        for i in range(1, facts + 1):
            lines.append("%d,C%06d,%s,P%04d,%d,%d.%02d,2024-%02d-%02d,%s\n" % (
                i, rng.below(customers + unknown), REGIONS[rng.below(len(REGIONS))],
                rng.below(5000), 1 + rng.below(10), 1 + rng.below(500), rng.below(100),
                1 + rng.below(12), 1 + rng.below(28), note(rng)))
            if len(lines) == 10000:
                f.write("".join(lines))
                lines.clear()
        f.write("".join(lines))


if __name__ == "__main__":
    main()
