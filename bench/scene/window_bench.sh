#!/usr/bin/env bash
# Frame rate at 960 x 680 and cold start to the first rendered frame of the real game window
# under Xvfb (Mesa llvmpipe), for the full-quality settings and the software profile.
# Usage: bench/scene/window_bench.sh [build-dir] [runs] [seconds]
set -euo pipefail
build="${1:-build/default}"
runs="${2:-3}"
seconds="${3:-5}"
game="$build/Cragline3D/cragline3d"
[ -x "$game" ] || { echo "build $game first" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for profile in quality software; do
  fps=() starts=()
  for ((i = 0; i < runs; i++)); do
    line=$(CRAGLINE_RENDER_PROFILE=$profile xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
      "$game" --size 960x680 --benchmark "$seconds" 2>/dev/null | grep '^{')
    fps+=("$(sed -E 's/.*"fps":([0-9.]+).*/\1/' <<<"$line")")
    starts+=("$(sed -E 's/.*"coldStartToFirstFrameMs":([0-9.]+).*/\1/' <<<"$line")")
  done
  echo "$profile: fps median $(printf '%s\n' "${fps[@]}" | median) (runs: ${fps[*]}); cold start to first frame median $(printf '%s\n' "${starts[@]}" | median) ms (runs: ${starts[*]})"
done
