#!/usr/bin/env bash
# Draws the application icons (icons/*.png) with ImageMagick: a night-blue disc with an
# open amber eye. Run by hand when the artwork changes; the PNGs are committed.
set -euo pipefail
out=$(cd "$(dirname "$0")/../icons" && pwd)
draw() {
  local size=$1 file=$2
  convert -size 256x256 xc:none \
    -fill '#1e2a4a' -draw 'circle 128,128 128,8' \
    -fill '#f5b942' -draw 'ellipse 128,128 92,52 0,360' \
    -fill '#1e2a4a' -draw 'circle 128,128 128,92' \
    -fill '#ffffff' -draw 'circle 140,116 140,106' \
    -resize "${size}x${size}" -strip "PNG32:$out/$file"
}
draw 16 16x16.png
draw 24 24x24.png
draw 32 32x32.png
draw 48 48x48.png
draw 64 64x64.png
draw 128 128x128.png
draw 256 128x128@2x.png
