#!/usr/bin/env bash
# Runs every benchmark program of a finished build several times and prints one table: the min / median / max
# of the runs for every figure, each goal beside its figure, "!" on a miss. Builds nothing.
#
#   bench/run-all.sh [build-folder]            (build/ unless given)
#   taskset -c 0,1 bench/run-all.sh            (held to two processors)
#
# Each program with a goal runs VELT_BENCH_RUNS times (5 unless set), each time a process of its own, so that a
# cold figure (the first of its kind in a process) is measured cold every time; a program without any goal runs
# once. The journal programs (`sized` below) run at each size of VELT_BENCH_SIZES ("10000 100000 1000000" unless
# set); their journals are generated once into VELT_BENCH_FIXTURES (/tmp/velt-bench-fixtures unless set) and
# reused. The others do not depend on the journal's size. BENCH_MIN_TIME (seconds, 0.2 unless set) bounds each
# warm figure of a run. Run as root, the disk-cold start drops the page cache (it says disk_cold 0 where it could
# not). VELT_BENCH_ONLY="program ..." runs only those programs (names without bench_). The programs in `on_x` below
# watch the built program from outside on a real X server: they run on a private Xvfb (scripts/xvfb-test.sh) at
# each size, as often without a window manager and with openbox; without Xvfb or openbox those figures are left out.
# A benchmark that watches another process gives that process's processor time as its counter cpu_ms, shown as cpu.
#
# The table: a row for the wall time of each benchmark at each size, a row for its processor time (every thread
# of the program), a row for each counter a goal judges, the other counters' medians beside the wall time, and
# the 1-minute load average over the runs (lowest-highest, read as each run started). A goal on a wait is judged
# on the largest of the runs, a goal on a rate on the smallest; a figure that misses it is marked "!".
# Benchmarks that time an engine alone rather than the program's path are named BM_Engine... and shown apart.
#
# Adding a figure and its goal:
#   1. Write the benchmark in a program under bench/ (one .cpp a program, built as bench_<name>). A program
#      listed in `sized` below runs at every size; any other runs once a run. Name it BM_Engine... when it
#      times an engine alone and not what the program does.
#   2. Add a line to GOALS (below, at the top of the table's script): the program (without "bench_"), a regular
#      expression matched at the start of the benchmark's name (arguments included: "BM_Export" or
#      "BM_PrepareJournalReport/100000"), the goal's text, and its checks by column ("10000" ... for the sizes,
#      "once" for the others, "*" for every column). A check is one of
#          at_most(figure, limit)      a wait: the largest of the runs is at most limit
#          at_least(figure, limit)     a rate: the smallest of the runs is at least limit
#          ratio_at_most(a, b, limit)  the median of a over the median of b is at most limit
#          ratio_to(other, figure, limit)  the median of the figure over its median in the benchmark named other
#                                      (its whole name, of the same program at the same size) is at most limit
#      where a figure is "wall" or "cpu" (in ms), "MB/s" (bytes_per_second), or a counter by its name.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$build/bench
sizes=${VELT_BENCH_SIZES:-10000 100000 1000000}
runs=${VELT_BENCH_RUNS:-5}
min_time=${BENCH_MIN_TIME:-0.2}
only=${VELT_BENCH_ONLY:-}
sized=(bench_dbf_journal bench_journal_filing bench_grid_paint bench_program_open bench_report_journal_window bench_table_close)
on_x=(bench_filter_from_the_key)

table=$(cat <<'EOF'
import json, os, re, statistics, sys

M, K = "1000000", "100000"

def at_most(figure, limit):
    return ("max", figure, limit)

def at_least(figure, limit):
    return ("min", figure, limit)

def ratio_at_most(a, b, limit):
    return ("ratio", (a, b), limit)

def ratio_to(other, figure, limit):
    return ("ratio_to", (other, figure), limit)

# (program, benchmark name at its start, goal text, {column: [checks]}). See the top of this script.
GOALS = [
    ("program_open", r"BM_ProgramOpenAndFirstView", "<= 300 ms wall and processor, under 200 MB resident at 1,000,000 "
     "held to two processors; <= 60 ms at 100,000",
     {M: [at_most("wall", 300), at_most("cpu", 300), at_most("rss_mb", 200)], K: [at_most("wall", 60), at_most("cpu", 60)]}),
    ("program_open", r"BM_ProgramOpenDiskCold", "disk-cold at 1,000,000: median within 1.5 times the median cold read of "
     "the file (read_ms), <= 300 ms processor",
     {M: [at_least("disk_cold", 1), ratio_at_most("wall", "read_ms", 1.5), at_most("cpu", 300)]}),
    ("program_open", r"BM_ProgramOpenDatesOutOfOrder", "<= 300 ms wall and processor at 1,000,000 held to two "
     "processors", {M: [at_most("wall", 300), at_most("cpu", 300)]}),
    ("program_open", r"BM_ProgramFirstFiling", "<= 0.5 ms at 1,000,000", {M: [at_most("wall", 0.5)]}),
    ("filter_from_the_key", r"BM_ProgramFirstSurnameFilterFromTheKey", "the program on a real X server, from Return "
     "sent by the server to the last repaint it sees: <= 50 ms wall, <= 100 ms processor at 1,000,000",
     {M: [at_most("wall", 50), at_most("cpu", 100)]}),
    ("program_open", r"BM_ProgramFirstSurnameFilter", "<= 50 ms wall, <= 100 ms processor at 1,000,000; "
     "second_ms (the next filter) <= 50 ms", {M: [at_most("wall", 50), at_most("cpu", 100), at_most("second_ms", 50)]}),
    ("journal_filing", r"BM_ColdFirstFiling", "<= 0.5 ms at 1,000,000", {M: [at_most("wall", 0.5)]}),
    ("journal_filing", r"BM_FileBurstOf1000", "< 1 s with the end-of-burst view at 1,000,000", {M: [at_most("wall", 1000)]}),
    ("journal_filing", r"BM_GridRepaint", "<= 3 ms at every size", {"*": [at_most("wall", 3)]}),
    ("dbf_journal", r"BM_EngineColdOpenAndFirstView", "< 100 ms at 100,000, < 300 ms at 1,000,000",
     {K: [at_most("wall", 100)], M: [at_most("wall", 300)]}),
    ("dbf_journal", r"BM_EngineColdFirstFiling", "< 1 ms at 1,000,000", {M: [at_most("wall", 1)]}),
    ("dbf_journal", r"BM_EngineColdFilteredView", "< 50 ms at 1,000,000; second_ms (the same filter at once after) <= 50 ms",
     {M: [at_most("wall", 50), at_most("second_ms", 50)]}),
    ("dbf_journal", r"BM_EngineFullScanEveryField", ">= 500 MB/s", {"*": [at_least("MB/s", 500)]}),
    ("dbf_journal", r"BM_GridDeleteMarkedRows/1000$", "through the grid, to its repaint: within 3 times the engine's "
     "own deletion of the same 1,000 marks at 100,000 and 1,000,000",
     {K: [ratio_to("BM_EngineDeleteMarkedRecords/1000", "wall", 3)],
      M: [ratio_to("BM_EngineDeleteMarkedRecords/1000", "wall", 3)]}),
    ("dbf_journal", r"BM_GridDeleteMarkedRows/10000$", "through the grid, to its repaint: within 3 times the engine's "
     "own deletion of the same 10,000 marks at 100,000 and 1,000,000",
     {K: [ratio_to("BM_EngineDeleteMarkedRecords/10000", "wall", 3)],
      M: [ratio_to("BM_EngineDeleteMarkedRecords/10000", "wall", 3)]}),
    ("table_close", r"BM_CloseWhileTheSurnameIndexIsMade", "<= 50 ms at 1,000,000 (the slowest of five closes)",
     {M: [at_most("wall", 50)]}),
    ("grid_paint", r".", "<= 3 ms at every size", {"*": [at_most("wall", 3)]}),
    ("grid_export", r"BM_Export", "< 1 s (100,000 records)", {"once": [at_most("wall", 1000)]}),
    ("grid_export", r"BM_Import", "< 2 s (100,000 records)", {"once": [at_most("wall", 2000)]}),
    ("grid_typing", r".", "< 5 ms a key (100,000 records)", {"once": [at_most("wall", 5)]}),
    ("grid_columns", r"BM_ReadColumns/1000$", "< 1 s (1,000 columns read over 1,000)", {"once": [at_most("wall", 1000)]}),
    ("report_journal_window", r"BM_JournalF8/minimised:0", "F8 to the report window: <= 0.5 s at 10,000, <= 2.5 s "
     "and <= 250 MB peak at 100,000; the main window shown within 1.2 times minimised",
     {"10000": [at_most("wall", 500), ratio_to("BM_JournalF8/minimised:1", "wall", 1.2)],
      K: [at_most("wall", 2500), at_most("peak_mb", 250), ratio_to("BM_JournalF8/minimised:1", "wall", 1.2)],
      M: [ratio_to("BM_JournalF8/minimised:1", "wall", 1.2)]}),
    ("report_journal_window", r"BM_JournalF8", "F8 to the report window: <= 0.5 s at 10,000, <= 2.5 s and "
     "<= 250 MB peak at 100,000", {"10000": [at_most("wall", 500)], K: [at_most("wall", 2500), at_most("peak_mb", 250)]}),
    ("report_journal_window", r"BM_JournalPrintButton/minimised:0", "\"печать\" with the main window shown within "
     "1.2 times minimised", {"*": [ratio_to("BM_JournalPrintButton/minimised:1", "wall", 1.2)]}),
    ("report_journal_window", r"BM_JournalPrintToPdf", "the journal's PDF written (write_ms) <= 10 s at 100,000",
     {K: [at_most("write_ms", 10000)]}),
    ("report_journal_window", r"BM_PreviewFirstPagePaint", "< 50 ms", {"*": [at_most("wall", 50)]}),
    ("report_pdf", r"BM_EngineWritePdf", "PDF write at no more than plain Qt's time (ratio), its file within 1.2 "
     "times (size_ratio)", {"once": [at_most("ratio", 1.0), at_most("size_ratio", 1.2)]}),
    ("report_build", r"BM_PrepareJournalReport/100000", "< 10 s", {"once": [at_most("wall", 10000)]}),
    ("consolidated_report", r".", "< 2 s (100,000 records)", {"once": [at_most("wall", 2000)]}),
    ("designer", r"BM_MoveSelectionOf200", "< 16 ms a step", {"once": [at_most("wall", 16)]}),
    ("designer", r"BM_OpenTwentyPageTemplate", "< 200 ms", {"once": [at_most("wall", 200)]}),
    ("rq_download", r".", "wire_ratio <= 1.2", {"once": [at_most("wire_ratio", 1.2)]}),
    ("sources_load", r"BM_SixteenIdleSources", "< 2% of one core (cpu_percent)", {"once": [at_most("cpu_percent", 2)]}),
    ("print_silent_service", r"BM_(.*FromAStallingService|ToolkitPrinterListOnAServiceThatStalls)", "a print service "
     "that answers and then stalls holds the main thread <= 5 s in all from each place", {"once": [at_most("wall", 5000)]}),
    ("print_silent_service", r"BM_SignalDuring", "a termination signal ends the print service's wait <= 1.5 s after it "
     "comes", {"once": [at_most("wall", 1500)]}),
    ("video_frames", r".", "25 frames a second with < 20% of one core",
     {"once": [at_least("frames_per_s", 24), at_most("cpu_pct_of_core", 20)]}),
]

def goal_of(program, name):
    for p, pattern, text, checks in GOALS:
        if p == program and re.match(pattern, name):
            return text, checks
    return "", {}

def checks_at(checks, column):
    return checks.get(column, checks.get("*", []))

if sys.argv[1] == "programs":  # the programs some goal names
    print(" ".join(sorted({"bench_" + g[0] for g in GOALS})))
    sys.exit(0)

folder, processors, machine, sizes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
columns = sizes + ["once"]
unit_scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
plain = {"iterations", "real_time", "cpu_time", "time_unit", "name", "run_name", "run_type", "repetitions",
         "repetition_index", "threads", "family_index", "per_family_instance_index", "bytes_per_second",
         "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "label"}

# runs[(program, benchmark)][column] = [{figure: value}, ...], one a run; loads likewise.
runs, order, errors, loads = {}, [], {}, {}
for name in sorted(os.listdir(folder)):
    if not name.endswith(".json"):
        continue
    program, column, _ = name[:-5].split("@")
    program = program.removeprefix("bench_")
    try:
        with open(os.path.join(folder, name[:-5] + ".load")) as f:
            loads.setdefault((program, column), []).append(float(f.read().split()[0]))
        with open(os.path.join(folder, name)) as f:
            report = json.load(f)
    except (OSError, ValueError, IndexError):
        continue
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        bench = re.sub(r"/(iterations:\d+|real_time|manual_time|process_time)", "", b["name"])
        key = (program, bench)
        if key not in runs:
            runs[key] = {}
            order.append(key)
        if b.get("error_occurred"):
            errors[(key, column)] = b.get("error_message", "")
            continue
        scale = unit_scale[b["time_unit"]]
        figures = {"wall": b["real_time"] * scale, "cpu": b["cpu_time"] * scale}
        if "cpu_ms" in b:  # the processor time of the program a benchmark watches from outside
            figures["cpu"] = b.pop("cpu_ms")
        if "bytes_per_second" in b:
            figures["MB/s"] = b["bytes_per_second"] / 1e6
        for c, v in b.items():
            if c not in plain and isinstance(v, (int, float)):
                figures[c] = v
        runs[key].setdefault(column, []).append(figures)

def number(v):
    if v == 0:
        return "0"
    if abs(v) >= 1000:
        return f"{v:,.0f}"
    return f"{v:.3g}"

def spread(values):
    return f"{number(min(values))} / {number(statistics.median(values))} / {number(max(values))}"

def judge(check, samples, program, column):
    """(figure shown, its min/median/max text, met)"""
    how, figure, limit = check
    if how == "ratio_to":
        other, figure = figure
        theirs = [s.get(figure) for s in runs.get((program, other), {}).get(column, [])]
        ours = [s.get(figure) for s in samples]
        if not theirs or None in theirs or None in ours or statistics.median(theirs) == 0:
            return f"{figure} / {other}", "missing", False
        value = statistics.median(ours) / statistics.median(theirs)
        return f"median {figure} / {other}'s", number(value), value <= limit
    if how == "ratio":
        a, b = figure
        va, vb = [s.get(a) for s in samples], [s.get(b) for s in samples]
        if None in va or None in vb or statistics.median(vb) == 0:
            return f"{a}/{b}", "missing", False
        value = statistics.median(va) / statistics.median(vb)
        return f"median {a} / median {b}", number(value), value <= limit
    values = [s.get(figure) for s in samples]
    if None in values:
        return figure, "missing", False
    met = max(values) <= limit if how == "max" else min(values) >= limit
    return figure, spread(values), met

unit_of = {"wall": "wall ms", "cpu": "cpu ms", "MB/s": "MB/s"}
sections = {False: [], True: []}  # engine alone or not
missed = False
for program, bench in order:
    text, checks = goal_of(program, bench)
    rows = sections["Engine" in bench]
    for column in columns:
        samples = runs[(program, bench)].get(column)
        error = errors.get(((program, bench), column))
        if not samples and error is None:
            continue
        where = column if column == "once" else f"{int(column):,}"
        load = loads.get((program, column), [])
        load_text = f"{min(load):.1f}-{max(load):.1f}" if load else ""
        head = f"{program} {bench}"
        if error is not None and not samples:
            rows.append([head, where, "!", "error: " + error, "", load_text, "", text])
            missed = True
            continue
        judged = checks_at(checks, column)
        others = [f"{c} {number(statistics.median([s[c] for s in samples if c in s]))}"
                  for c in samples[0] if c not in ("wall", "cpu", "MB/s")
                  and not any(ch[1] == c for ch in judged)]
        lines = [("wall", spread([s["wall"] for s in samples]), None),
                 ("cpu", spread([s["cpu"] for s in samples]), None)]
        if "MB/s" in samples[0]:
            lines.append(("MB/s", spread([s["MB/s"] for s in samples]), None))
        for check in judged:
            figure, shown, met = judge(check, samples, program, column)
            for i, (f, _, _) in enumerate(lines):
                if f == figure:
                    lines[i] = (f, shown, met)
                    break
            else:
                lines.append((figure, shown, met))
        for i, (figure, shown, met) in enumerate(lines):
            mark = "!" if met is False else ""
            missed = missed or met is False
            rows.append([head if i == 0 else "", where if i == 0 else "", mark, unit_of.get(figure, figure), shown,
                         load_text if i == 0 else "", ", ".join(others) if i == 0 else "",
                         text if i == 0 and judged else ""])

with open(os.path.join(folder, "load-start")) as f:
    start = f.read().strip()
with open(os.path.join(folder, "load-end")) as f:
    end = f.read().strip()
print(f"processors: {processors} of {machine}; load average (1, 5, 15 min): {start} at the start, {end} at the end")
head = ["benchmark", "records", "", "figure", "min / median / max", "load", "other counters (median)", "goal"]
for engine, title in ((False, "The program's path"), (True, "Engines alone (not the program's path)")):
    rows = sections[engine]
    if not rows:
        continue
    print()
    print(title)
    table = [head] + rows
    widths = [max(len(r[i]) for r in table) for i in range(len(head))]
    for i, r in enumerate(table):
        print("  ".join(cell.ljust(w) for cell, w in zip(r, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
if missed:
    print()
    print("! misses its goal (a wait on the largest run, a rate on the smallest)")
EOF
)

judged=" $(python3 -c "$table" programs) "
programs=()
for path in "$bin"/bench_*; do
    program=$(basename "$path")
    [[ -f $path && -x $path ]] || continue
    [[ -z $only || " $only " == *" ${program#bench_} "* ]] && programs+=("$program")
done
for program in "${sized[@]}" "${on_x[@]}"; do
    if [[ ! -x $bin/$program ]]; then
        echo "no $bin/$program: build first (make build)" >&2
        exit 1
    fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cut -d' ' -f1-3 /proc/loadavg >"$out/load-start"

failed=0
launcher=() # what a run starts the program through (the X server of the programs in on_x)
run() { # program column run [env...]
    local program=$1 column=$2 k=$3
    shift 3
    local json=$out/$program@$column@$k.json
    echo "running $program ${*} (run $k)" >&2
    cut -d' ' -f1 /proc/loadavg >"${json%.json}.load"
    local rc=0
    env "$@" "${launcher[@]}" "$bin/$program" --benchmark_min_time="$min_time" --benchmark_format=json \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$json.err" || rc=$?
    if ((rc != 0)); then
        echo "$program ${*} failed (exit $rc):" >&2
        tail -5 "$json.err" >&2
        failed=1
    fi
}

for program in "${programs[@]}"; do
    [[ " ${on_x[*]} " == *" $program "* ]] && continue
    times=1
    [[ $judged == *" $program "* ]] && times=$runs
    if [[ " ${sized[*]} " == *" $program "* ]]; then
        for n in $sizes; do
            for ((k = 1; k <= times; ++k)); do
                run "$program" "$n" "$k" VELT_BENCH_RECORDS="$n"
            done
        done
    else
        for ((k = 1; k <= times; ++k)); do
            run "$program" once "$k"
        done
    fi
done
# The waits timed from outside the program, from the keys the X server sends to the repaints it sees: on a
# private Xvfb of their own, without a window manager and with openbox. Left out, and said, where Xvfb or openbox
# is missing.
for program in "${programs[@]}"; do
    [[ " ${on_x[*]} " == *" $program "* ]] || continue
    if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
        echo "no Xvfb or openbox: $program is left out" >&2
        continue
    fi
    for wm in "" --wm; do
        launcher=("$here/../scripts/xvfb-test.sh" $wm)
        for n in $sizes; do
            for ((k = 1; k <= runs; ++k)); do
                run "$program" "$n" "x${wm:+wm}$k" VELT_BENCH_RECORDS="$n"
            done
        done
    done
    launcher=()
done
cut -d' ' -f1-3 /proc/loadavg >"$out/load-end"

python3 -c "$table" "$out" "$(nproc)" "$(nproc --all)" $sizes
exit $failed
