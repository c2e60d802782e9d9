#!/usr/bin/env bash
# Regenerates the keyword listener's threshold table: speaks every listening phrase of a domain
# with espeak-ng in several voices and at several speeds, adds unrelated sentences, and runs the
# tuning program over them. Paste the printed rows into NimbrelNextKit/core/voice/keyword_thresholds.cpp.
#
# usage: bench/voice/tune_keyword_thresholds.sh [BUILD_DIR] [--margin STEPS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/default}"
shift || true
folder="${NIMBREL_TUNING_FOLDER:-$(mktemp -d /tmp/nimbrel-keyword-tuning.XXXXXX)}"
trap 'rm -rf "$folder"' EXIT

voices=(en-us en en+m3 en+f2 en-us+klatt2)
speeds=(140 175 210)
phrases=("lock belay" "drop piton anchor" "haul supply pack" "test storm gust"
         belay lock brake piton anchor clip haul pack pull storm gust wind)
sentences=(
  "Please open the door and turn on the lights in the kitchen."
  "The weather tomorrow looks cold with a chance of rain in the evening."
  "She bought three apples and a loaf of bread at the market."
  "We should leave early to avoid the traffic on the highway."
  "My favourite colour is green and I like to read books."
  "Can you tell me what time the next train departs?"
  "The children played football in the park until dinner."
  "This recipe needs two cups of flour and one egg."
  "Our team climbed the ridge before sunrise and rested on a ledge."
  "Put the rope in the bag and check the harness twice."
)
for voice in "${voices[@]}"; do
  for speed in "${speeds[@]}"; do
    for phrase in "${phrases[@]}"; do
      espeak-ng -v "$voice" -s "$speed" -w "$folder/${phrase// /_}__${voice}__${speed}.wav" "$phrase"
    done
  done
done
for voice in en-us en+f2 en+m3 en-us+klatt2; do
  for speed in 150 190; do
    n=0
    for sentence in "${sentences[@]}"; do
      n=$((n + 1))
      espeak-ng -v "$voice" -s "$speed" -w "$folder/neg__${n}__${voice}__${speed}.wav" "$sentence"
    done
  done
done
"$build/bench/voice/bench_voice_keyword_tuning" "$folder" --domain cragline "$@"
