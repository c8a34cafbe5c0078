#!/usr/bin/env bash
# Draws every application icon from mirelle.svg with Debian's tools: rsvg-convert (librsvg2-bin),
# png2icns (icnsutils) and ImageMagick (the .ico). The outputs are committed; run this again
# after changing mirelle.svg.
set -euo pipefail
cd "$(dirname "$0")"
ID=com.mirelle.app
SRC=mirelle.svg
# The 16 px drawing on the pixel grid; scaled down, the large mark blurs into a smudge.
SMALL=mirelle-16.svg
for tool in rsvg-convert png2icns /usr/bin/convert; do
  command -v "$tool" >/dev/null || { echo "build-icons: $tool is missing (apt-get install librsvg2-bin icnsutils imagemagick)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

png() {
  local from="$SRC"
  [ "$1" -eq 16 ] && from="$SMALL"
  rsvg-convert --width "$1" --height "$1" "$from" --output "$2"
}

# The freedesktop icon theme: fixed sizes, the scalable source and the tray's symbolic variant.
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${size}x${size}/apps"
  png "$size" "hicolor/${size}x${size}/apps/$ID.png"
done
mkdir -p hicolor/scalable/apps hicolor/symbolic/apps
cp "$SRC" "hicolor/scalable/apps/$ID.svg"

# Monochrome, from the pixel-grid drawing (trays show it at 16 to 24 px): the seal with the letter
# cut out of it (even-odd fill), so that it reads on light and dark panels alike. Hosts recolour
# it to their panel's text colour: GTK repaints every fill of a symbolic icon, KDE replaces the
# ColorScheme-Text colour of the style sheet below.
seal="$(sed -n 's/.*id="seal"[^>]* d="\([^"]*\)".*/\1/p' "$SMALL")"
letter="$(sed -n 's/.*id="letter"[^>]* d="\([^"]*\)".*/\1/p' "$SMALL")"
[ -n "$seal" ] && [ -n "$letter" ] || { echo "build-icons: $SMALL lost its seal or letter path" >&2; exit 1; }
cat > "hicolor/symbolic/apps/$ID-symbolic.svg" <<SVG
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <style type="text/css" id="current-color-scheme">.ColorScheme-Text { color:#232629; }</style>
  <path class="ColorScheme-Text" fill="currentColor" fill-rule="evenodd" d="$seal $letter"/>
</svg>
SVG

# The sets other platforms and installers expect.
png 32 32x32.png
png 128 128x128.png
png 256 128x128@2x.png
for size in 16 24 32 48 64 256; do png "$size" "$work/$size.png"; done
png 512 "$work/512.png"
png2icns icon.icns "$work/16.png" "$work/32.png" "$work/48.png" hicolor/128x128/apps/$ID.png "$work/256.png" "$work/512.png" >/dev/null
/usr/bin/convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" icon.ico
echo "icons written to $(pwd)"
