#!/usr/bin/env bash
# Host mode left idle, as a browser leaves it between changes: peak resident memory and CPU time.
# HOST_IDLE_SECONDS sets the measured period (default 20); the CPU time is also given per minute.
set -euo pipefail
build=${ZORV_BUILD:-build/run}
exe="$build/zorv-block"
seconds=${HOST_IDLE_SECONDS:-20}
[[ -x "$exe" ]] || { echo "host_idle: $exe is not built" >&2; exit 1; }

work=$(mktemp -d /tmp/zorv-host-idle-XXXXXX)
host_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

data="$work/home/Library/Application Support/com.rarazivid"
mkdir -p "$data"
# A modest data file: three lists, one running block, one schedule open all week.
cat > "$data/zorv-block-data.json" <<'JSON'
{"blocklists":[
 {"id":"a","name":"Social","websites":["social.example","Forum.example","video.example","chat.example"]},
 {"id":"b","name":"News","websites":["news.example","daily.example","paper.example"]},
 {"id":"c","name":"Shops","websites":["shop.example","deals.example"]}],
 "activeBlocks":[{"id":"x","blocklistId":"a","startTime":0,"endTime":99999999999999}],
 "schedules":[{"id":"s","blocklistId":"b","repeatType":"weekly","segments":[
   {"startHour":0,"startMinute":0,"endHour":0,"endMinute":0,"days":[0,1,2,3,4,5,6]}]}],
 "settings":{}}
JSON

mkfifo "$work/stdin"
HOME="$work/home" "$exe" "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" <"$work/stdin" >/dev/null 2>/dev/null &
host_pid=$!
exec 3>"$work/stdin"  # held open: the browser keeps the connection

sleep 0.5
read -r utime0 stime0 < <(awk '{print $14, $15}' "/proc/$host_pid/stat")
sleep "$seconds"
read -r utime1 stime1 < <(awk '{print $14, $15}' "/proc/$host_pid/stat")
hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$host_pid/status")
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$host_pid/status")
ticks=$(getconf CLK_TCK)

awk -v u="$((utime1 - utime0))" -v s="$((stime1 - stime0))" -v t="$ticks" -v secs="$seconds" \
    -v hwm="$hwm_kb" -v rss="$rss_kb" 'BEGIN {
  cpu = (u + s) / t
  printf "host idle for %d s: peak resident %.2f MiB (now %.2f MiB), target 8 MiB\n", secs, hwm / 1024, rss / 1024
  printf "CPU time %.3f s (user %.3f, system %.3f), %.3f s per minute of idle\n", cpu, u / t, s / t, cpu * 60 / secs
}'
