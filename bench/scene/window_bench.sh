#!/usr/bin/env bash
# Frame rate at 960 x 680 and cold start to the first rendered frame of the real game window
# under Xvfb (Mesa llvmpipe), for the full-quality settings and the software profile.
# With a reference game binary (for example one built from the main branch), its runs alternate
# with this build's in the same run, so both see the same machine load, and the fps ratio is
# printed.
# Usage: bench/scene/window_bench.sh [build-dir] [runs] [seconds] [reference-game]
set -euo pipefail
build="${1:-build/default}"
runs="${2:-3}"
seconds="${3:-5}"
reference="${4:-}"
game="$build/Cragline3D/cragline3d"
[ -x "$game" ] || { echo "build $game first" >&2; exit 1; }
[ -z "$reference" ] || [ -x "$reference" ] || { echo "no reference game at $reference" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# One measured run of a game binary: prints "fps coldStartMs".
measure() {
  local line
  line=$(CRAGLINE_RENDER_PROFILE=$2 xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
    "$1" --size 960x680 --benchmark "$seconds" 2>/dev/null | grep '^{')
  echo "$(sed -E 's/.*"fps":([0-9.]+).*/\1/' <<<"$line") $(sed -E 's/.*"coldStartToFirstFrameMs":([0-9.]+).*/\1/' <<<"$line")"
}

for profile in quality software; do
  fps=() starts=() refFps=() refStarts=()
  for ((i = 0; i < runs; i++)); do
    if [ -n "$reference" ]; then
      read -r f s < <(measure "$reference" "$profile")
      refFps+=("$f") refStarts+=("$s")
    fi
    read -r f s < <(measure "$game" "$profile")
    fps+=("$f") starts+=("$s")
  done
  med=$(printf '%s\n' "${fps[@]}" | median)
  echo "$profile: fps median $med (runs: ${fps[*]}); cold start to first frame median $(printf '%s\n' "${starts[@]}" | median) ms (runs: ${starts[*]})"
  if [ -n "$reference" ]; then
    refMed=$(printf '%s\n' "${refFps[@]}" | median)
    echo "$profile reference: fps median $refMed (runs: ${refFps[*]}); cold start to first frame median $(printf '%s\n' "${refStarts[@]}" | median) ms (runs: ${refStarts[*]})"
    echo "$profile: fps ratio this build / reference $(awk -v a="$med" -v b="$refMed" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}')"
  fi
done
