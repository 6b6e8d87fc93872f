#!/usr/bin/env bash
# Renders the application icon's SVG into the PNG sizes of the hicolor theme.
# Run it after changing the SVG and commit the PNGs (needs rsvg-convert, librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
name=com.tevarne.TEVARNELumio3
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$name.svg" -o "hicolor/${size}x${size}/apps/$name.png"
done

# The upper part of the splash artwork: the icon beside the product name.
splash=../../app/shell/resources/KLsplash_1.png
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
rsvg-convert -w 112 -h 112 "$name.svg" -o "$tmp"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
/usr/bin/convert -size 480x220 gradient:'#1d3658'-'#457a9c' "$tmp" -geometry +34+54 -composite \
  -font "$font" -fill white -pointsize 31 -annotate +164+110 'TEVARNE Lumio 3' \
  -fill '#e6eef6' -pointsize 15 -annotate +166+140 'Photos, catalogued' \
  -depth 8 -define png:color-type=6 "$splash"
