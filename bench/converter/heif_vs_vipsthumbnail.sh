#!/usr/bin/env bash
# A 4032 × 3024 HEIC, as a phone writes it, to the 112 × 94 GIF wallpaper: ConvertFiles in a
# process of its own against vipsthumbnail making the same crop from the same file, with and
# without the 320-pixel thumbnail heif-enc -t 320 stores (as phones store one), each timed whole
# with its peak memory by /usr/bin/time; then ConvertFiles timed inside one process.
#
#   bench/converter/heif_vs_vipsthumbnail.sh [BUILD_FOLDER] [RUNS]
#
# BUILD_FOLDER is a build configured with -DKORVIMAG_BENCH=ON (default build/bench). Needs
# heif-enc (Debian libheif-examples).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/converter/whole_process.sh
. bench/converter/whole_process.sh "$@"

"$bench" --make-photo "$work/photo.png" 4032 3024
heif-enc -t 320 -q 80 -o "$work/thumbnail.heic" "$work/photo.png" >/dev/null
heif-enc -q 80 -o "$work/plain.heic" "$work/photo.png" >/dev/null
for heic in thumbnail plain; do
  echo "== $heic.heic ($(($(stat -c %s "$work/$heic.heic") / 1000)) kB)"
  measure ConvertFiles "$bench" --convert "$work/$heic.heic" "$work" gif
  measure vipsthumbnail vipsthumbnail "$work/$heic.heic" --size 112x94 --smartcrop centre -o "$work/vips.gif"
done
"$bench" --time "$work/thumbnail.heic" "$work" gif 21
