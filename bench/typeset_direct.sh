#!/usr/bin/env bash
# The direct run of a card preview: Typst through Node.js, then pdftoppm at the width the stand-in
# is given, into a new folder. Usage: typeset_direct.sh <root holding main.typ> <out folder> <width>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=$1 out=$2 width=$3
fonts=()
for d in /usr/share/fonts/opentype/noto /usr/share/fonts/truetype/lxgw-wenkai /usr/share/fonts/truetype/dejavu; do
  [ -d "$d" ] && fonts+=("$d")
done
mkdir -m 700 "$out"
node "$here/bench/typst_direct.js" "$here/.deps/typst/node_modules/@myriaddreamin/typst-ts-node-compiler" \
  "$root" "$out/card.pdf" "${fonts[@]}"
pdftoppm -png -scale-to-x "$width" -scale-to-y -1 -f 1 -l 50 "$out/card.pdf" "$out/page"
