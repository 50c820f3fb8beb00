#!/usr/bin/env bash
# prefix-fonts.sh PREFIX — puts free Debian faces into a Wine prefix's fonts
# folder under the Windows file names the overlay reads its text fonts from
# (a fresh prefix has none, so text binds and the status panel draw blank).
# For the prefixes a user or the end-to-end run sees; the unit-test prefix
# stays without them, as its blank-text tests expect.
set -euo pipefail
prefix=${1:?usage: prefix-fonts.sh PREFIX}
fonts="$prefix/drive_c/windows/Fonts"
liberation=/usr/share/fonts/truetype/liberation2
dejavu=/usr/share/fonts/truetype/dejavu
# Windows name, then the face standing in for it: metric-compatible ones
# where Debian has them.
faces=(
  "arial.ttf $liberation/LiberationSans-Regular.ttf"
  "arialbd.ttf $liberation/LiberationSans-Bold.ttf"
  "cour.ttf $liberation/LiberationMono-Regular.ttf"
  "courbd.ttf $liberation/LiberationMono-Bold.ttf"
  "consola.ttf $dejavu/DejaVuSansMono.ttf"
  "consolab.ttf $dejavu/DejaVuSansMono-Bold.ttf"
)
mkdir -p "$fonts"
for entry in "${faces[@]}"; do
  read -r name source <<<"$entry"
  [ -r "$source" ] || { echo "prefix-fonts: $source is missing; run tools/setup/setup.sh" >&2; exit 1; }
  cmp -s "$source" "$fonts/$name" || cp -f "$source" "$fonts/$name"
done
