#!/usr/bin/env bash
# The desktop application's footprint beside a bare GTK 3 window holding a WebKitGTK view of a
# one-line page: resident memory of each program and its WebKit children after a settle time, the
# time from start to the first paint (the application logs when its page reports its first screen
# drawn, in the frame after the one that drew it; the bare window reports the frame after its first
# drawn one the same way, and WebKit's load-finished before that), and the CPU time of every
# process over an idle minute, with nothing blocked, with a running block of a 3-site list and with
# one of a large list; the application's own CPU of the last two and their ratio; and where the
# application's start-up time went, step by step, from the shell's start to the page's first
# screen. Each program runs under its own virtual display and a fresh home. Prints figures only.
# FOOTPRINT_IDLE=0 with several rounds compares the start-up alone.
#
#   ZORV_BUILD          optimised tree (default build/run); both programs are built in it
#   FOOTPRINT_APP       the application to measure instead of the tree's (an earlier build)
#   FOOTPRINT_SETTLE    seconds between the first paint and the memory reading (default 15)
#   FOOTPRINT_IDLE      seconds of the CPU reading (default 60)
#   FOOTPRINT_ROUNDS    rounds of the whole comparison (default 1)
#   FOOTPRINT_SITES     sites of the large list (default 30000)
#   FOOTPRINT_LONG      when set, seconds of one more run of the application with a running block
#                       whose memory is read every FOOTPRINT_LONG_STEP seconds (default 300)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZORV_BUILD:-build/run}
settle=${FOOTPRINT_SETTLE:-15}
idle=${FOOTPRINT_IDLE:-60}
rounds=${FOOTPRINT_ROUNDS:-1}
sites=${FOOTPRINT_SITES:-30000}
long=${FOOTPRINT_LONG:-}
long_step=${FOOTPRINT_LONG_STEP:-300}

[[ -f "$build/CMakeCache.txt" ]] || {
  echo "desktop_footprint: no benchmark tree at $build (scripts/bench configures one)" >&2
  exit 1
}
cmake --build "$build" --target zorv-block zorv-bare-window >/dev/null
app=${FOOTPRINT_APP:-$build/zorv-block}
bare="$build/bench/zorv-bare-window"
ticks=$(getconf CLK_TCK)

work=$(mktemp -d /tmp/zorv-footprint-XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The program and every process below it (WebKit's network and web processes, their helpers).
tree_of() {
  local -a todo=("$1") found=()
  local pid child
  while ((${#todo[@]})); do
    pid=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -d /proc/$pid ]] || continue
    found+=("$pid")
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do todo+=("$child"); done
  done
  echo "${found[@]}"
}

# "pid name rss_kib ticks" for each process of the tree.
read_tree() {
  local pid name rss cpu
  for pid in $(tree_of "$1"); do
    name=$(tr -d '\n' <"/proc/$pid/comm" 2>/dev/null) || continue
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || continue
    # utime and stime; the name in brackets may hold spaces, so count from its end.
    cpu=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}') || continue
    echo "$pid ${name// /_} ${rss:-0} ${cpu:-0}"
  done
}

# A data file in a fresh home: accepted agreement, onboarding done, two lists, and with "running"
# or "large" a block of the first list that runs for a day; "large" gives that list $sites sites.
# The main screen, not the setup overlay, is shown.
seed_home() {
  local home=$1 running=$2 now blocks='[]'
  local data="$home/Library/Application Support/com.rarazivid"
  local websites='"social.example","forum.example","video.example"'
  mkdir -p "$data"
  now=$(($(date +%s) * 1000))
  [[ "$running" == running || "$running" == large ]] &&
    blocks="[{\"id\":\"run\",\"blocklistId\":\"a\",\"startTime\":$now,\"endTime\":$((now + 86400000))}]"
  [[ "$running" == large ]] &&
    websites=$(awk -v n="$sites" 'BEGIN { for (i = 0; i < n; ++i) printf "%s\"site-%d.example\"", i ? "," : "", i }')
  cat >"$data/zorv-block-data.json" <<JSON
{"blocklists":[
 {"id":"a","name":"Social","emoji":"🙂","websites":[$websites],"apps":[]},
 {"id":"b","name":"News","emoji":"📰","websites":["news.example","daily.example"],"apps":[]}],
 "activeBlocks":$blocks,
 "schedules":[],
 "settings":{"eulaAcceptedRevision":1,"welcomeOnboardingShown":true,"onboardingComplete":true,
   "macAutomationIntroShown":true}}
JSON
}

# start_program NAME PROGRAM MARKER: starts PROGRAM under its own display and a fresh home; sets
# program_pid, display_pid and paint_ms (start to the first stdout line holding MARKER).
start_program() {
  local name=$1 program=$2 marker=$3
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  [[ "$name" == app-* ]] && seed_home "$dir/home" "${name#app-}"
  local display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
  display_pid=$!
  pids+=("$display_pid")
  for _ in $(seq 100); do
    display=$(head -n1 "$dir/display" 2>/dev/null || true)
    [[ -n "$display" ]] && break
    sleep 0.05
  done
  [[ -n "$display" ]] || { echo "desktop_footprint: Xvfb gave no display" >&2; exit 1; }
  local -a environment=(env -i PATH="$PATH" HOME="$dir/home" DISPLAY=":$display" XDG_RUNTIME_DIR="$dir/run"
    LANG="${LANG:-C.UTF-8}")
  # A user past the extension setup: the page keeps that in its local storage.
  if [[ "$name" == app-* ]] &&
    ! "${environment[@]}" "$bare" --remember raraZividExtOnboardingDismissed 1700000000000 >/dev/null 2>&1; then
    echo "desktop_footprint: could not prepare the local storage of $name" >&2
    exit 1
  fi
  mkfifo "$dir/out"
  local start=$EPOCHREALTIME
  "${environment[@]}" "$program" >"$dir/out" 2>"$dir/stderr" &
  program_pid=$!
  pids+=("$program_pid")
  paint_ms=
  local line
  exec {reader}<"$dir/out"
  while IFS= read -r -t 120 line <&"$reader"; do
    echo "$line" >>"$dir/stdout"
    # When each line came, in ms after the start, with no process spawned on the way.
    echo "$(((${EPOCHREALTIME/./} - ${start/./}) / 1000)) $line" >>"$dir/stdout.timed"
    if [[ "$line" == *"$marker"* ]]; then
      paint_ms=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.0f", (b - a) * 1000}')
      break
    fi
  done
  # Keep draining, so a full pipe never stalls the program.
  cat <&"$reader" >>"$dir/stdout" &
  pids+=($!)
  exec {reader}<&-
  [[ -n "$paint_ms" ]] || { echo "desktop_footprint: $name never painted; its output:" >&2; cat "$dir/stdout" "$dir/stderr" >&2; exit 1; }
}

stop_program() {
  kill "$program_pid" "$display_pid" 2>/dev/null || true
  wait "$program_pid" "$display_pid" 2>/dev/null || true
}

print_memory() {
  local label=$1 file=$2
  awk -v label="$label" '{ total += $3; printf "  %-28s %-16s %8.1f MiB\n", label, $2, $3 / 1024 }
    END { printf "  %-28s %-16s %8.1f MiB\n", label, "all", total / 1024 }' "$file"
}

# print_steps NAME LABEL: where the start-up time of the application run NAME went, from its
# first-screen line: the shell's start, the page's start and each of its marked steps, as ms after
# the executable started and as the time since the step before.
print_steps() {
  local line
  line=$(grep -m1 "first screen drawn" "$work/$1/stdout") || return 0
  echo "start to first screen, application, $2 (ms after the executable started, step time):"
  # The shell's own lines before the window's page starts: its launch line and the start-up
  # probes that run after the window is made.
  awk '/tcc-probe: (=====|about to)/ { sub(/\[[^]]*\]\[[^]]*\]\[[^]]*\]\[[^]]*\] /, ""); printf "  shell log %6d  %s\n", $1, substr($0, length($1) + 2, 60) }' \
    "$work/$1/stdout.timed"
  awk -v total="$(cat "$work/$1.paint")" -v line="$line" 'BEGIN {
    if (!match(line, /[0-9.]+ ms after start/)) exit
    shell = total - substr(line, RSTART, RLENGTH - 15)
    printf "  %-28s %6.0f %6.0f\n", "shell created", shell, shell
    last = shell
    if (match(line, /page steps in ms after start: .*/)) {
      n = split(substr(line, RSTART + 30), steps, ", ")
      for (i = 1; i <= n; ++i) {
        split(steps[i], part, " ")
        at = shell + part[2]
        printf "  %-28s %6.0f %6.0f\n", part[1], at, at - last
        last = at
      }
    }
    printf "  %-28s %6.0f %6.0f\n", "first screen drawn", total, total - last
  }'
}

# measure NAME PROGRAM MARKER: memory after the settle time, then CPU over the idle time.
measure() {
  local name=$1
  start_program "$@"
  sleep "$settle"
  read_tree "$program_pid" >"$work/$name.mem"
  sleep 1
  read_tree "$program_pid" >"$work/$name.cpu0"
  sleep "$idle"
  read_tree "$program_pid" >"$work/$name.cpu1"
  stop_program
  echo "$paint_ms" >"$work/$name.paint"
  # The bare window's load-finished line, which comes before its first frame.
  awk '/load finished/ { print $1; exit }' "$work/$name/stdout.timed" >"$work/$name.loaded"
  awk '{ s += $3 } END { print s }' "$work/$name.mem" >"$work/$name.rss"
  # Processes born during the minute count from nothing.
  awk -v t="$ticks" 'NR == FNR { before[$1] = $4; next }
    { used = ($4 - before[$1]) / t; total += used; printf "  %-20s %7.3f s\n", $2, used }
    END { printf "  %-20s %7.3f s\n", "all", total }' "$work/$name.cpu0" "$work/$name.cpu1" >"$work/$name.cpuout"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  ((rounds > 1)) && echo "== round $round"
  measure bare "$bare" "first frame drawn"
  measure app-idle "$app" "first screen drawn"
  measure app-running "$app" "first screen drawn"
  measure app-large "$app" "first screen drawn"

  echo "resident memory, $settle s after the first paint:"
  print_memory "bare window" "$work/bare.mem"
  print_memory "application, nothing blocked" "$work/app-idle.mem"
  print_memory "application, running block" "$work/app-running.mem"
  print_memory "application, $sites-site block" "$work/app-large.mem"
  echo "start to first paint:"
  printf "  %-28s %6s ms\n" "bare window, load finished" "$(cat "$work/bare.loaded")"
  printf "  %-28s %6d ms\n" "bare window" "$(cat "$work/bare.paint")" \
    "application, nothing blocked" "$(cat "$work/app-idle.paint")" \
    "application, running block" "$(cat "$work/app-running.paint")" \
    "application, $sites-site block" "$(cat "$work/app-large.paint")"
  print_steps app-idle "nothing blocked"
  print_steps app-running "running block"
  for name in bare app-idle app-running app-large; do
    case $name in
      bare) label="bare window" ;;
      app-idle) label="application, nothing blocked" ;;
      app-running) label="application, running block" ;;
      app-large) label="application, running block of $sites sites" ;;
    esac
    echo "CPU time over $idle s idle, $label:"
    cat "$work/$name.cpuout"
  done
  awk -v b="$(cat "$work/bare.rss")" -v i="$(cat "$work/app-idle.rss")" -v r="$(cat "$work/app-running.rss")" \
      -v pb="$(cat "$work/bare.paint")" -v pi="$(cat "$work/app-idle.paint")" -v pr="$(cat "$work/app-running.paint")" \
      -v pl="$(cat "$work/bare.loaded")" 'BEGIN {
    printf "ratios to the bare window: memory %.2f (nothing blocked), %.2f (running block), target at most 1.1\n", i / b, r / b
    printf "                           first paint %.2f (nothing blocked), %.2f (running block), target at most 1.25\n", pi / pb, pr / pb
    if (pl > 0)
      printf "                           against the bare load-finished %.2f (nothing blocked), %.2f (running block)\n", pi / pl, pr / pl
  }'
  echo "CPU targets: at most 0.05 s nothing blocked, at most 0.3 s with a running block"
  # The application's own process; WebKit's children are the same page either way.
  own() { awk -v exe="$(basename "$app" | cut -c1-15)" '$1 == exe { s += $2 } END { print s + 0 }' "$work/$1.cpuout"; }
  awk -v small="$(own app-running)" -v large="$(own app-large)" -v n="$sites" 'BEGIN {
    printf "application process CPU over the idle time: %.3f s (3 sites), %.3f s (%d sites), ratio %.2f, target at most 1.5\n",
      small, large, n, (small > 0 ? large / small : 0)
  }'
  echo "load now: $(cut -d' ' -f1-3 /proc/loadavg)"
done

if [[ -n "$long" ]]; then
  echo "application with a running block left idle for $long s, resident memory of all its processes:"
  start_program app-long "$app" "first screen drawn"
  elapsed=0
  while :; do
    read_tree "$program_pid" | awk -v t="$elapsed" '{ s += $3 } END { printf "  %6d s %8.1f MiB\n", t, s / 1024 }'
    ((elapsed >= long)) && break
    sleep "$long_step"
    elapsed=$((elapsed + long_step))
  done
  stop_program
fi
