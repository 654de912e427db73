#!/usr/bin/env python3
"""Checks the speed goals of quillet_bench as ratios taken within one run.

Usage: python3 scripts/bench-ratios.py [--time cpu|real] [bench.json]
Reads the output of `quillet_bench --benchmark_format=json` from the file or, without one (or
with "-"), from standard input. Prints each goal with its measured ratio and PASS or MISS.
Exit status: 0 when every goal is met, 1 when one is missed or not measured, 2 on unusable input.

Wall time is the default: it is what the user waits for, every fsync included (--time cpu leaves
the waiting for the disk out). Of the repetitions of a case the median is taken, never the
fastest. The user-path cases (bench_useractions.cpp) time one action each on the real window,
paint included; a case's figure is the longest the window stays blocked. The start of the real
program as a process (bench_program.cpp) has goals in milliseconds and megabytes, as no case of the
same run does the same work.
"""

import argparse
import json
import re
import sys

SMALL = 10000
LARGE = 100000

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# Parts Google Benchmark appends to a case's name for its run options.
OPTION_SUFFIX = re.compile(r"/(iterations|repeats|min_time|min_warmup_time|threads):[^/]*|/(real|manual)_time")


def case_name(entry):
    name = entry.get("run_name") or entry["name"]
    return OPTION_SUFFIX.sub("", name)


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def read_counters(doc):
    """Median of every user counter over the repetitions of every case that ran without error."""
    samples = {}
    for entry in doc.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        for key in COUNTER_GOALS_KEYS:
            if isinstance(entry.get(key), (int, float)):
                samples.setdefault((case_name(entry), key), []).append(float(entry[key]))
    return {name: median(values) for name, values in samples.items()}


def read_times(doc, which):
    """Median time in milliseconds over the repetitions of every case that ran without error."""
    samples = {}
    for entry in doc.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        unit = TO_MS.get(entry.get("time_unit", "ns"))
        value = entry.get("cpu_time" if which == "cpu" else "real_time")
        if unit is None or value is None:
            continue
        samples.setdefault(case_name(entry), []).append(float(value) * unit)
    return {name: median(values) for name, values in samples.items()}


# The actions of bench_useractions.cpp: none may block the window for more than half the time
# plain SQLite takes to read the same two files.
USER_PATH = ["BM_StartWindow", "BM_SaveTitleEdit", "BM_SaveTitleEditAgain", "BM_SaveAddEntry", "BM_SaveDeleteEntry",
             "BM_SaveDragEntry", "BM_CancelUpdate", "BM_FindKeystroke", "BM_FindOpen", "BM_FindEscape", "BM_SaveAsCsv", "BM_SaveAsXml",
             "BM_SyncExport", "BM_SyncImport", "BM_SelectEntry", "BM_AddEntry", "BM_RenameEntry", "BM_DeleteEntry",
             "BM_DragEntry"]
# bench_program.cpp: around the window, with a controller; held to the same stall goal.
PROGRAM_PATH = ["BM_LockWindow", "BM_UnlockWindow", "BM_QuitAfterChange"]
# Goals in absolute figures, where no same-run baseline measures the same thing: the start of the
# real program as a process, exec to a window that answers with the tree filled, and its memory.
# A load runs off the GUI thread: the longest the event loop is held by it, at most 100 ms.
ABSOLUTE_MS = [(f"BM_StartProcess/{LARGE}", 1000.0), (f"BM_CancelUpdate/{LARGE}", 100.0),
               (f"BM_StartWindow/{LARGE}", 100.0)]
# Saves and text exports write off the GUI thread from snapshots of the tables: the longest the
# event loop is held, at most 100 ms.
ABSOLUTE_MS += [(f"{case}/{LARGE}", 100.0) for case in
                ["BM_SaveTitleEdit", "BM_SaveTitleEditAgain", "BM_SaveAddEntry", "BM_SaveDeleteEntry",
                 "BM_SaveDragEntry", "BM_SaveAsCsv", "BM_SaveAsXml"]]
# A sync export packs, and an import unpacks, checks and puts the pair in place, off the GUI thread.
ABSOLUTE_MS += [(f"{case}/{LARGE}", 100.0) for case in ["BM_SyncExport", "BM_SyncImport"]]
# Finding: the first Ctrl+F keys the entries off the GUI thread; each keystroke and Esc, at most 100 ms.
# So are the edits of the tree themselves.
ABSOLUTE_MS += [(f"{case}/{LARGE}", 100.0) for case in
                ["BM_FindOpen", "BM_FindKeystroke", "BM_FindEscape", "BM_SelectEntry", "BM_AddEntry", "BM_RenameEntry",
                 "BM_DeleteEntry", "BM_DragEntry"]]
COUNTER_GOALS = [(f"BM_StartProcess/{LARGE}", "peak_rss_mb", 250.0)]
COUNTER_GOALS_KEYS = sorted({key for _, key, _ in COUNTER_GOALS} | {"wall_ms"})
STRUCTURAL_SAVES = ["BM_SaveAddEntry", "BM_SaveDeleteEntry", "BM_SaveDragEntry"]


def counter_goals():
    """(case, counter, limit, denominator) for every goal on a counter against a time."""
    result = []
    for n in (SMALL, LARGE):
        # A save costs what changed, in its whole time (wall_ms: the save runs off the GUI thread,
        # the case's own figure is the stall): a title edit, in a session that has saved before (the
        # save writes into the spare), a tenth of writing both tables at 100,000 entries and a
        # quarter at 10,000, where the commit's flushes weigh more; the first save after a load,
        # which copies the current file, a quarter at 100,000; a structural change (which renumbers
        # the rows after it) no more than writing them.
        result.append((f"BM_SaveTitleEditAgain/{n}", "wall_ms", 0.1 if n == LARGE else 0.25, f"BM_TableSave/{n}"))
        if n == LARGE:
            result.append((f"BM_SaveTitleEdit/{n}", "wall_ms", 0.25, f"BM_TableSave/{n}"))
        for case in STRUCTURAL_SAVES:
            result.append((f"{case}/{n}", "wall_ms", 1.0, f"BM_TableSave/{n}"))
    return result


def goals(times):
    """(numerator, denominator, limit) for every goal."""
    result = []
    for n in (SMALL, LARGE):
        result.append((f"BM_TableLoad/{n}", f"BM_SqliteReadBaseline/{n}", 3.0))
        result.append((f"BM_TableSave/{n}", f"BM_SqliteWriteBaseline/{n}", 2.0))
    result.append((f"BM_VisitEveryEntry/{LARGE}", f"BM_TableLoad/{LARGE}", 2.0))
    result.append((f"BM_ListInsertMiddle/{LARGE}", f"BM_ListInsertMiddle/{SMALL}", 3.0))
    for n in (SMALL, LARGE):
        result.append((f"BM_ExportCsv/{n}", f"BM_TableLoad/{n}", 3.0))
        result.append((f"BM_InitializeData/{n}", f"BM_TableLoad/{n}", 2.0))
        result.append((f"BM_Checkpoint/{n}", f"BM_TableSave/{n}", 1.5))
    for n in (SMALL, LARGE):
        result.append((f"BM_PackUnpack/{n}", f"BM_TableSave/{n}", 4.0))
    # A selection does not get slower as the data grows.
    result.append((f"BM_SelectNodes/{LARGE}", f"BM_SelectNodes/{SMALL}", 2.0))
    for n in (SMALL, LARGE):
        for case in USER_PATH + PROGRAM_PATH:
            result.append((f"{case}/{n}", f"BM_SqliteReadBaseline/{n}", 0.5))
    # Sealed table files (bench_sealed.cpp): a save or a load with sealing costs at most 1.5 times the
    # plain one, and a sealed save of one change, which opens and seals the whole image again, still
    # well below writing the sealed tables whole.
    for n in (SMALL, LARGE):
        result.append((f"BM_SealedTableSave/{n}", f"BM_TableSave/{n}", 1.5))
        result.append((f"BM_SealedTableLoad/{n}", f"BM_TableLoad/{n}", 1.5))
        result.append((f"BM_SealedChangesSave/{n}", f"BM_SealedTableSave/{n}", 0.75))
    # No growth goal: the key's derivation, once per start, has no size; the image cases only copy,
    # seal and open bytes, whose cost grows with the bytes by nature (at 10,000 entries the images
    # still fit in the processor's cache).
    unsized = {"BM_SealedKeyDerivation", "BM_PlainImageSave", "BM_SealedImageSave", "BM_PlainImageOpen",
               "BM_SealedImageOpen"}
    cases = ["BM_TableSave", "BM_SqliteWriteBaseline", "BM_TableLoad", "BM_SqliteReadBaseline", "BM_VisitEveryEntry"]
    # A case added later is held to the same growth limit.
    for name in sorted(times):
        base = name.rsplit("/", 1)[0]
        if base not in cases and base not in ("BM_ListInsertMiddle", "BM_SelectNodes") and base not in unsized:
            cases.append(base)
    for base in cases:
        result.append((f"{base}/{LARGE}", f"{base}/{SMALL}", 12.0))
    return result


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the quillet_bench speed goals.")
    parser.add_argument("file", nargs="?", default="-", help="JSON output of quillet_bench (default: stdin)")
    parser.add_argument("--time", choices=("cpu", "real"), default="real", help="which time to compare (default: real)")
    args = parser.parse_args(argv)

    try:
        if args.file == "-":
            doc = json.load(sys.stdin)
        else:
            with open(args.file, encoding="utf-8") as f:
                doc = json.load(f)
    except (OSError, ValueError) as e:
        print(f"bench-ratios: cannot read the benchmark results: {e}", file=sys.stderr)
        return 2
    if not isinstance(doc, dict):
        print("bench-ratios: the input is not the JSON of quillet_bench", file=sys.stderr)
        return 2

    times = read_times(doc, args.time)
    counters = read_counters(doc)
    if not times:
        print("bench-ratios: the input holds no benchmark results", file=sys.stderr)
        return 2

    print(f"Goals ({args.time} time, ratios within this run):")
    missed = 0
    for numerator, denominator, limit in goals(times):
        goal = f"{numerator} <= {limit:g} x {denominator}"
        if numerator not in times or denominator not in times or times[denominator] <= 0:
            print(f"  MISS  {goal:<72} not measured")
            missed += 1
            continue
        ratio = times[numerator] / times[denominator]
        verdict = "PASS" if ratio <= limit else "MISS"
        missed += verdict == "MISS"
        print(f"  {verdict}  {goal:<72} ratio {ratio:6.2f}  ({times[numerator]:.3f} ms / {times[denominator]:.3f} ms)")
    for name, limit in ABSOLUTE_MS:
        goal = f"{name} <= {limit:g} ms"
        if name not in times:
            print(f"  MISS  {goal:<72} not measured")
            missed += 1
            continue
        verdict = "PASS" if times[name] <= limit else "MISS"
        missed += verdict == "MISS"
        print(f"  {verdict}  {goal:<72} {times[name]:.3f} ms")
    for name, key, limit in COUNTER_GOALS:
        goal = f"{name} {key} <= {limit:g}"
        if (name, key) not in counters:
            print(f"  MISS  {goal:<72} not measured")
            missed += 1
            continue
        value = counters[(name, key)]
        verdict = "PASS" if value <= limit else "MISS"
        missed += verdict == "MISS"
        print(f"  {verdict}  {goal:<72} {value:.1f}")
    for name, key, limit, denominator in counter_goals():
        goal = f"{name} {key} <= {limit:g} x {denominator}"
        if (name, key) not in counters or denominator not in times or times[denominator] <= 0:
            print(f"  MISS  {goal:<72} not measured")
            missed += 1
            continue
        ratio = counters[(name, key)] / times[denominator]
        verdict = "PASS" if ratio <= limit else "MISS"
        missed += verdict == "MISS"
        print(f"  {verdict}  {goal:<72} ratio {ratio:6.2f}  ({counters[(name, key)]:.3f} ms / {times[denominator]:.3f} ms)")
    print(f"{'All goals met.' if not missed else f'{missed} goal(s) missed.'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
