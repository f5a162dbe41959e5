#!/usr/bin/env bash
# Benchmarks quindova-batch against the floor (a minimal C program per job doing only the
# system calls the job needs) and against the usual command-line tools, on fresh trees.
#
#   bash bench/run.sh [--quick] [--runs N] [--entries N] [--memory-entries N]
#                     [--only nested|flat] [--no-memory] [--no-micro] [--no-window]
#                     [--work DIR] [--keep]
#
# Jobs, all with the mask *.* over trees whose folder names hold no dot:
#   list    Modify name off, no attribute accepted: the walk, every attribute word, the log
#   suffix  "_x" before the extension of every file (peers: mmv, rename, find|xargs perl,
#           a Python os.scandir script)
#   attrs   the suffix, and Any accepted with Archive desired
# quindova-batch runs with its journal (kept in the scratch space), one folder after another
# (--jobs 1) and two folders at once (parallel, --jobs 2); for the suffix and attrs jobs also
# with --no-journal, to show what the journal costs. The parallel run's log must be the
# one-thread run's, byte for byte. For the suffix and attrs jobs, "undo" times --undo of a
# parallel run made just before it (not timed), which must give back the tree as made.
# Contenders run interleaved, each on a tree made afresh for it, and after every run the
# tree is compared with the one the job should leave; quindova-batch's log must hold the same
# lines as the floor's. Times are medians; each ratio is the median of the per-round ratios
# to the floor of the same job, shape and round. The sorted floor makes the floor's calls in
# the run's order (each folder by name), which costs more in a large folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=5
entries=100000
memory_entries=1000000
shapes=(nested flat)
do_memory=1 do_micro=1 do_window=1 keep=0
work=""
while (($#)); do
  case $1 in
    --quick) runs=3 entries=10000 memory_entries=100000 ;;
    --runs) runs=$2; shift ;;
    --entries) entries=$2; shift ;;
    --memory-entries) memory_entries=$2; shift ;;
    --only) shapes=("$2"); shift ;;
    --no-memory) do_memory=0 ;;
    --no-micro) do_micro=0 ;;
    --no-window) do_window=0 ;;
    --work) work=$2; shift ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# ---- tools ----
# The build's packages and the peers the rename job is compared with.
bash scripts/deps.sh mmv rename perl python3 findutils time

build=$root/build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DQUINDOVA_BUILD_BENCH=ON -DQUINDOVA_BUILD_UI=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
bin=$build/bench
batch=$build/app/quindova-batch
have_batch=1
[ -x "$batch" ] || { echo "bench/run.sh: warning: no $batch; timing the others only" >&2; have_batch=0; }
python=/usr/bin/python3

# ---- scratch space ----
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/quindova-bench.XXXXXX")
else
  mkdir -p "$work"
fi
((keep)) || trap 'rm -rf "$work"' EXIT
tree=$work/tree
results=$work/results.tsv
# quindova-batch journals its runs; they stay with the scratch space, on the tree's medium.
export XDG_STATE_HOME=$work/state
: >"$results"
umask 022  # the attribute job's expected permission bits assume it
failed=0

# A profile: 18 flag bytes, then seven texts each ended by a byte 0.
# $1 file, $2 the 18 flags as a string of 0/1, $3 pattern, $4 suffix.
write_profile() {
  local flags=$2 i
  {
    for ((i = 0; i < 18; i++)); do printf "\\x0${flags:i:1}"; done
    printf '%s\0' "$3" "" "$4" "" 0 "" 0
  } >"$1"
}
# Flags: accepted H S R A, desired H S R A, Any, Modify attributes, Modify name, Add prefix,
# Add suffix, Add postfix, Remove postfix, Cut first, remove from name, Cut last.
write_profile "$work/list.profile" 000000000000000000 "$tree/*.*" ""
write_profile "$work/suffix.profile" 000000000010100000 "$tree/*.*" "_x"
write_profile "$work/attrs.profile" 000000011110100000 "$tree/*.*" "_x"

# The command line of contender $1 for job $2; its log, if any, goes to $work/log.
command_for() {
  case $1 in
    floor) echo "$bin/quindova-floor-$2 $tree/ >$work/log" ;;
    sorted-floor) echo "$bin/quindova-floor-$2-sorted $tree/ >$work/log" ;;
    quindova) echo "$batch --jobs 1 $work/$2.profile >$work/log" ;;
    parallel) echo "$batch --jobs 2 $work/$2.profile >$work/log" ;;
    no-journal) echo "$batch --jobs 1 --no-journal $work/$2.profile >$work/log" ;;
    undo) echo "$batch --undo >$work/log" ;;
    mmv) echo "cd $tree && mmv ';*.*' '#1#2_x.#3'" ;;
    rename) echo "find $tree -type f -name '*?.?*' -print0 | rename -0 's{^(.*/[^/]+)\.([^./]+)\$}{\${1}_x.\$2}'" ;;
    find-xargs) echo "find $tree -type f -name '*?.?*' -print0 | xargs -0 perl $root/bench/peers/suffix-each.pl" ;;
    python) echo "$python $root/bench/peers/suffix-scandir.py $tree" ;;
  esac
}

contenders_for() {
  local list="floor sorted-floor"
  ((have_batch)) && list+=" quindova parallel"
  # What the journal costs: the same runs without it (the list job changes nothing and
  # writes none).
  ((have_batch)) && [ "$1" != list ] && list+=" no-journal undo"
  [ "$1" = suffix ] && list+=" mmv rename find-xargs python"
  echo "$list"
}

# Runs contender $1 on job $2 over a fresh tree of shape $3 with $4 entries, round $5;
# appends a result line, or marks a failure.
measure() {
  local contender=$1 job=$2 shape=$3 count=$4 round=$5 cmd status=0 made=$2
  rm -rf "$tree"
  "$bin/quindova-bench-tree" make "$shape" "$count" "$tree"
  if [ "$contender" = undo ]; then
    # The run to take back; the tree must then be as made, as the list job leaves it.
    "$batch" --jobs 2 "$work/$job.profile" >/dev/null
    made=list
  fi
  sync
  cmd=$(command_for "$contender" "$job")
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" bash -c "$cmd" || status=$?
  if ((status != 0)); then
    echo "  $contender ($job, $shape): exit status $status" >&2
    failed=1
    echo -e "$shape\t$job\t$contender\t$round\tFAILED" >>"$results"
    return
  fi
  if ! "$bin/quindova-bench-tree" check "$shape" "$count" "$made" "$tree"; then
    echo "  $contender ($job, $shape): the job was not done" >&2
    failed=1
    echo -e "$shape\t$job\t$contender\t$round\tFAILED" >>"$results"
    return
  fi
  case $contender in
    floor) LC_ALL=C sort "$work/log" >"$work/log.floor" ;;
    quindova | parallel)
      LC_ALL=C sort "$work/log" >"$work/log.sorted"
      if [ -s "$work/log.floor" ] && ! cmp -s "$work/log.floor" "$work/log.sorted"; then
        echo "  $contender ($job, $shape): its log differs from the floor's:" >&2
        diff "$work/log.floor" "$work/log.sorted" | head -6 >&2 || true
        failed=1
      fi
      # The two walks' logs, in their own order, must be the same bytes.
      cp "$work/log" "$work/log.$contender"
      if [ -f "$work/log.quindova" ] && [ -f "$work/log.parallel" ] &&
        ! cmp -s "$work/log.quindova" "$work/log.parallel"; then
        echo "  parallel ($job, $shape): its log differs from the one-thread walk's" >&2
        failed=1
      fi ;;
  esac
  read -r wall user sys rss <"$work/time"
  echo -e "$shape\t$job\t$contender\t$round\t$wall\t$user\t$sys\t$rss" >>"$results"
}

# ---- the timed runs ----
for shape in "${shapes[@]}"; do
  for ((round = 1; round <= runs; round++)); do
    echo "== $shape tree, $entries entries, round $round of $runs"
    for job in list suffix attrs; do
      # The floor first, so its log is there to compare with; the others rotate.
      read -ra others <<<"$(contenders_for "$job" | cut -s -d' ' -f2-)"
      rm -f "$work/log.floor" "$work/log.quindova" "$work/log.parallel"
      measure floor "$job" "$shape" "$entries" "$round"
      n=${#others[@]}
      for ((i = 0; i < n; i++)); do
        measure "${others[(i + round) % n]}" "$job" "$shape" "$entries" "$round"
      done
    done
  done
done

cp "$results" "$build/results.tsv"
echo
echo "Medians of $runs runs (every run: $build/results.tsv); ratio = median of the per-round ratios to the floor (wall; cpu = user+sys)."
awk -F'\t' -f "$root/bench/table.awk" "$results"

# ---- memory on a large tree ----
if ((do_memory)); then
  echo
  echo "== peak memory, nested tree of $memory_entries entries, suffix job, log to a file"
  : >"$work/memory.tsv"
  for contender in floor $( ((have_batch)) && echo quindova parallel) mmv; do
    rm -rf "$tree"
    "$bin/quindova-bench-tree" make nested "$memory_entries" "$tree"
    cmd=$(command_for "$contender" suffix)
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" bash -c "$cmd" || failed=1
    "$bin/quindova-bench-tree" check nested "$memory_entries" suffix "$tree" || failed=1
    read -r wall user sys rss <"$work/time"
    printf '%-12s wall %7.2f s   peak RSS %8.1f MB\n' "$contender" "$wall" "$(echo "$rss/1024" | bc -l)"
  done
fi

# ---- name transformation and mask matching, per name ----
if ((do_micro)) && [ -x "$bin/quindova-bench-names" ]; then
  echo
  echo "== per-name cost"
  "$bin/quindova-bench-names" --benchmark_min_time=0.2
fi

# ---- the log window ----
if ((do_window)) && [ -x "$bin/quindova-bench-window" ]; then
  echo
  echo "== windows: the walk's end to the log shown, the window thread's longest gap (list job)"
  echo "   targets: 100,000 entries < 0.3 s; 1,000,000 entries < 1 s and < 400 MB; gaps < 100 ms"
  for shape in "${shapes[@]}"; do
    rm -rf "$tree"
    "$bin/quindova-bench-tree" make "$shape" "$entries" "$tree"
    printf '%-7s ' "$shape"
    QT_QPA_PLATFORM=offscreen "$bin/quindova-bench-window" "$tree" "$runs" 2>/dev/null || failed=1
  done
  rm -rf "$tree"
  "$bin/quindova-bench-tree" make nested "$memory_entries" "$tree"
  printf '%-7s ' nested
  QT_QPA_PLATFORM=offscreen "$bin/quindova-bench-window" "$tree" 3 2>/dev/null || failed=1
  # The peak of the windows alone, without the walk measured apart.
  printf '%-7s ' nested
  QT_QPA_PLATFORM=offscreen "$bin/quindova-bench-window" "$tree" 1 --no-walk 2>/dev/null || failed=1
fi

rm -rf "$tree"
if ((failed)); then
  echo "bench/run.sh: some runs failed (see above)" >&2
  exit 1
fi
