#!/usr/bin/env bash
# Draws the tray image (core/assets/tray.png): a dimmed sun on a light tile with soft
# corners, 512 x 512, 8-bit RGBA. Run it again only to change the picture; the PNG it
# writes is kept in the tree and compiled into the program.
set -euo pipefail
out=${1:-"$(dirname "$0")/tray.png"}

sun='#f5a524'
shade='#1e2b48'

# Eight rays around the centre, drawn as round-capped lines.
rays=$(awk 'BEGIN {
  pi = atan2(0, -1)
  for (i = 0; i < 8; i++) {
    a = i * pi / 4
    printf "line %.1f,%.1f %.1f,%.1f ", 256 + 138 * cos(a), 256 + 138 * sin(a), 256 + 196 * cos(a), 256 + 196 * sin(a)
  }
}')

convert -size 512x512 xc:none \
  -fill '#eef2f8' -stroke '#c9d3e3' -strokewidth 6 -draw 'roundrectangle 12,12 499,499 96,96' \
  -fill none -stroke "$sun" -strokewidth 30 -draw "stroke-linecap round $rays" \
  -stroke none -fill "$sun" -draw 'circle 256,256 256,150' \
  -fill "${shade}b4" -draw 'path "M 256,150 A 106,106 0 0,1 256,362 Z"' \
  -strip -depth 8 -define png:color-type=6 -define png:interlace=none "PNG32:$out"
