#!/usr/bin/env bash
# The sheet's whole reel export (1080 x 1920, 60 fps, 90 frames) against the ffmpeg
# command-line tool encoding the same 90 frames, read as raw BGRA from a file, with the same
# encoder, preset, bit rate, key-frame interval and colour conversion. Both run in turn, several
# times (the order alternates), and the medians of wall time and peak memory are printed with
# the ratio ours / ffmpeg. Usage: bench/reel/reel_vs_ffmpeg.sh [build-dir] [runs]
set -euo pipefail
build="${1:-build/default}"
runs="${2:-7}"
kit="$build/tools/nimbrel-kit/nimbrel-kit"
frames_tool="$build/bench/reel/reel_raw_frames"
for tool in "$kit" "$frames_tool"; do [ -x "$tool" ] || { echo "build $tool first" >&2; exit 1; }; done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
eval "$("$frames_tool" --settings)"  # encoder, preset, x265_params, bit_rate, sws_flags
"$frames_tool" "$work/frames.bgra" 90
cat "$work/frames.bgra" >/dev/null  # in the page cache before the first timed run

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# Runs a command under /usr/bin/time; prints "wall-seconds peak-kilobytes cpu-seconds".
timed() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$work/time"
}

run_ours() { timed "$kit" reel --out "$work/ours.mp4"; }
run_ffmpeg() {
  timed ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s 1080x1920 -r 60 -i "$work/frames.bgra" \
    -frames:v 90 -vf "scale=out_color_matrix=bt709:out_range=tv:flags=$sws_flags,format=yuv420p" \
    -c:v "$encoder" -preset "$preset" -b:v "$bit_rate" -g 60 -x265-params "$x265_params" \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv -tag:v hvc1 \
    -video_track_timescale 60 "$work/ffmpeg.mp4"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"
echo "encoder $encoder, preset $preset, $bit_rate b/s, key frame every 60 frames, x265 params $x265_params, swscale $sws_flags"
ours_s=() ours_kb=() ours_cpu=() ff_s=() ff_kb=() ff_cpu=()
once_ours() { read -r s kb cpu < <(run_ours); ours_s+=("$s"); ours_kb+=("$kb"); ours_cpu+=("$cpu"); }
once_ffmpeg() { read -r s kb cpu < <(run_ffmpeg); ff_s+=("$s"); ff_kb+=("$kb"); ff_cpu+=("$cpu"); }
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then once_ours; once_ffmpeg; else once_ffmpeg; once_ours; fi
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
ours=$(printf '%s\n' "${ours_s[@]}" | median)
ff=$(printf '%s\n' "${ff_s[@]}" | median)
ours_c=$(printf '%s\n' "${ours_cpu[@]}" | median)
ff_c=$(printf '%s\n' "${ff_cpu[@]}" | median)
mb() { echo $(($(printf '%s\n' "$@" | median | cut -d. -f1) / 1024)); }
echo "nimbrel-kit reel: wall median $ours s (runs: ${ours_s[*]}); processor median $ours_c s; peak memory median $(mb "${ours_kb[@]}") MB; file $(stat -c %s "$work/ours.mp4") bytes"
echo "ffmpeg:           wall median $ff s (runs: ${ff_s[*]}); processor median $ff_c s; peak memory median $(mb "${ff_kb[@]}") MB; file $(stat -c %s "$work/ffmpeg.mp4") bytes"
echo "ratio ours / ffmpeg: wall $(awk -v a="$ours" -v b="$ff" 'BEGIN {printf "%.3f", a / b}'), processor $(awk -v a="$ours_c" -v b="$ff_c" 'BEGIN {printf "%.3f", a / b}')"
# The two runs of a pair follow each other, so they share the machine's load more closely than
# runs further apart: the median of the pairs' ratios is the steadier figure on a busy machine.
pairs=$(for ((i = 0; i < runs; i++)); do awk -v a="${ours_s[i]}" -v b="${ff_s[i]}" 'BEGIN {printf "%.3f\n", a / b}'; done)
echo "pairwise wall ratio: median $(printf '%s\n' "$pairs" | median) (pairs: $(echo $pairs))"
