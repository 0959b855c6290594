#!/usr/bin/env bash
# Start-up cost of host mode: the time from spawning `zorv-block` with an extension origin to its
# first complete frame on standard output, and its peak resident memory, beside a plain C
# program that exits at once. Prints figures only.
#
#   ZORV_BUILD    build tree holding zorv-block (default build/run)
#   ZORV_RUNS     runs of each program (default 31)
#   ZORV_ORIGIN   the origin argument (default a Chromium extension origin)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZORV_BUILD:-build/run}
runs=${ZORV_RUNS:-31}
origin=${ZORV_ORIGIN:-chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/}
exe="$build/zorv-block"
[[ -x "$exe" ]] || { echo "startup: no executable at $exe" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

cat >"$work/plain.c" <<'C'
int main(void) { return 0; }
C

# Both programs are started the same way; the clock stops at the first frame or at the exit.
cat >"$work/measure.c" <<'C'
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int read_full(int fd, void* buffer, size_t size, double deadline) {
  size_t got = 0;
  while (got < size) {
    struct pollfd p = {fd, POLLIN, 0};
    int left = (int)(deadline - now_ms());
    if (left <= 0 || poll(&p, 1, left) <= 0) return -1;
    ssize_t n = read(fd, (char*)buffer + got, size - got);
    if (n <= 0) return -1;
    got += (size_t)n;
  }
  return 0;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* usage: measure frame|exit RUNS PROGRAM [ARGS...]; prints "median_ms min_ms peak_rss_kib" */
int main(int argc, char** argv) {
  if (argc < 4) return 2;
  int frame = strcmp(argv[1], "frame") == 0;
  int runs = atoi(argv[2]);
  double* times = calloc((size_t)runs, sizeof *times);
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    /* The host's log lines also go to standard error; keep them out of the figures. */
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    double start = now_ms();
    if (posix_spawn(&pid, argv[3], &actions, NULL, argv + 3, environ) != 0) {
      perror("posix_spawn");
      return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (frame) {
      uint32_t length;
      char* body;
      if (read_full(out[0], &length, sizeof length, start + 5000) != 0 || length > (1u << 24) ||
          (body = malloc(length + 1)) == NULL || read_full(out[0], body, length, start + 5000) != 0) {
        fprintf(stderr, "startup: no complete frame from %s within 5 s\n", argv[3]);
        kill(pid, SIGKILL);
        return 1;
      }
      times[run] = now_ms() - start;
      if (run == 0) fprintf(stderr, "first frame: %.*s\n", (int)(length > 200 ? 200 : length), body);
      free(body);
    }
    /* End of input is how a browser ends the host; give it a moment, then insist. */
    close(in[1]);
    int status;
    struct rusage usage;
    double give_up = now_ms() + 2000;
    pid_t done;
    while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0 && now_ms() < give_up) usleep(1000);
    if (done == 0) {
      kill(pid, SIGKILL);
      done = wait4(pid, &status, 0, &usage);
    }
    if (done != pid) return 1;
    if (!frame) times[run] = now_ms() - start;
    close(out[0]);
    if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
  }
  qsort(times, (size_t)runs, sizeof *times, compare);
  printf("%.3f %.3f %ld\n", times[runs / 2], times[0], peak);
  return 0;
}
C

cc -O2 -o "$work/plain" "$work/plain.c"
cc -O2 -o "$work/measure" "$work/measure.c"

read -r plain_ms plain_min plain_kib < <("$work/measure" exit "$runs" "$work/plain")
read -r host_ms host_min host_kib < <(HOME="$work/home" "$work/measure" frame "$runs" "$exe" "$origin")

awk -v runs="$runs" -v pm="$plain_ms" -v pn="$plain_min" -v pk="$plain_kib" \
    -v hm="$host_ms" -v hn="$host_min" -v hk="$host_kib" 'BEGIN {
  printf "runs of each: %d (median, fastest; peak resident memory over all runs)\n", runs
  printf "plain C program, start to exit:    %8.3f ms  %8.3f ms  %6d KiB\n", pm, pn, pk
  printf "host mode, start to first frame:   %8.3f ms  %8.3f ms  %6d KiB\n", hm, hn, hk
  ratio = hm / pm
  printf "host mode / plain program: %.2f times (target at most 3)\n", ratio
  printf "host mode peak memory: %.2f MiB (target at most 8)\n", hk / 1024
}'
