#!/usr/bin/env bash
# A 16320 × 12240 JPEG (200 megapixels, as the largest phone and medium-format cameras write) to
# the 112 × 94 GIF wallpaper: ConvertFiles in a process of its own against vipsthumbnail making
# the same crop from the same file, both timed whole, with peak memory, by /usr/bin/time.
#
#   bench/converter/huge_vs_vipsthumbnail.sh [BUILD_FOLDER] [RUNS]
#
# BUILD_FOLDER is a build configured with -DKORVIMAG_BENCH=ON (default build/bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/converter/whole_process.sh
. bench/converter/whole_process.sh "$@"

"$bench" --make-huge "$work/huge.jpg"
echo "16320 x 12240 JPEG: $(($(stat -c %s "$work/huge.jpg") / 1000000)) MB"
measure ConvertFiles "$bench" --convert "$work/huge.jpg" "$work" gif
measure vipsthumbnail vipsthumbnail "$work/huge.jpg" --size 112x94 --smartcrop centre -o "$work/thumbnail.gif"
