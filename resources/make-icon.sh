#!/usr/bin/env bash
# Draws the program's icon with ImageMagick: a small device whose screen shows a wallpaper
# (sky, sun, hills) and a red envelope for the mail it receives. Rendered large once, then
# reduced to each icon size and put into 256 colours.
set -euo pipefail
cd "$(dirname "$0")"
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f3b73' -stroke '#0c1a36' -strokewidth 6 -draw 'roundrectangle 40,8 216,248 28,28' \
  -fill '#7fc4f0' -stroke '#0c1a36' -strokewidth 4 -draw 'rectangle 58,36 198,190' \
  -stroke none -fill '#ffd23a' -draw 'circle 160,76 160,98' \
  -fill '#3f9a3a' -draw 'ellipse 112,190 54,44 180,360' \
  -fill '#2f7d2c' -draw 'ellipse 172,190 26,30 180,360' \
  -fill '#0c1a36' -draw 'rectangle 58,186 198,192' \
  -fill '#c9d3e6' -draw 'roundrectangle 100,208 156,232 8,8' \
  -fill '#e23a2e' -stroke '#7a1410' -strokewidth 6 -draw 'rectangle 134,158 244,234' \
  -fill none -stroke '#ffffff' -strokewidth 8 -draw 'polyline 138,164 189,204 240,164' \
  "$big"
for size in 16 32 48 256; do
  convert "$big" -filter Lanczos -resize ${size}x${size} -unsharp 0x0.6 \
    -colors 255 -define png:format=png8 "icon-${size}.png"
done
