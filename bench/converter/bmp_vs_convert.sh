#!/usr/bin/env bash
# A 24-megapixel BMP (6000 × 4000, 24 bits, bottom-up, 72 MB) to the 112 × 94 GIF wallpaper:
# ConvertFiles in a process of its own against ImageMagick's convert making the same crop from
# the same file, each timed whole with its peak memory by /usr/bin/time; then ConvertFiles timed
# inside one process, and how soon a Cancel 100 ms into the conversion ends it.
#
#   bench/converter/bmp_vs_convert.sh [BUILD_FOLDER] [RUNS]
#
# BUILD_FOLDER is a build configured with -DKORVIMAG_BENCH=ON (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/converter/whole_process.sh
. bench/converter/whole_process.sh "$@"

"$bench" --make-photo "$work/photo.bmp" 6000 4000
echo "6000 x 4000 BMP: $(($(stat -c %s "$work/photo.bmp") / 1000000)) MB"
measure ConvertFiles "$bench" --convert "$work/photo.bmp" "$work" gif
measure convert /usr/bin/convert "$work/photo.bmp" -thumbnail '112x94^' -gravity center -extent 112x94 "$work/convert.gif"
"$bench" --time "$work/photo.bmp" "$work" gif 11
"$bench" --cancel-latency "$work/photo.bmp" "$work" 100
