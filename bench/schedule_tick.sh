#!/usr/bin/env bash
# The page's schedule work of one clock tick, in node (see schedule_tick.mjs).
set -euo pipefail
node "$(dirname "$0")/schedule_tick.mjs"
