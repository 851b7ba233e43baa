#!/usr/bin/env bash
# Times the stand-in's preview of one Typst card, whole process, against the same Typst compile
# and pdftoppm run directly (typeset_direct.sh: the same fonts, the same width for pdftoppm), in
# alternated pairs with farm-bench, for a card of 3,000 and of 30,000 characters; then the book
# preview of the guide project on its own.
# Usage: bench/typeset_preview.sh [stand-in program] [pairs]   (default: the test build's, 9)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
standin=$(realpath "${1:-$here/build/test/desktop/tessomar}")
pairs=${2:-9}
width=800
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" TESSOMAR_ROOT="$work/data"

card_id() {  # the id tree.yaml records for card.typ
  awk '/^  [0-9a-f-]+:$/ {id=$1} /path: card.typ$/ {sub(":", "", id); print id}' "$1/.tessomar/tree.yaml"
}

for chars in 3000 30000; do
  project="$work/card-$chars"
  python3 "$here/bench/typeset_fixture.py" card "$project" "$chars"
  "$standin" --json init "$project" >/dev/null
  id=$(card_id "$project")
  # The direct run's sources: the card included by a main file that sets the same fonts.
  mkdir -p "$work/direct-$chars/cards"
  cp "$project/card.typ" "$work/direct-$chars/cards/1.typ"
  printf '#set text(font: ("Libertinus Serif", "Noto Serif CJK SC", "Noto Sans CJK SC", "LXGW WenKai"), lang: "zh")\n\n#include "cards/1.typ"\n' \
    >"$work/direct-$chars/main.typ"
  echo "== card preview, $chars characters: A = stand-in, B = direct"
  farm-bench -n "$pairs" --timeout 900 \
    --vs "sh -c 'exec \"$here/bench/typeset_direct.sh\" \"$work/direct-$chars\" \"\$(mktemp -u -p \"$work\")\" $width'" \
    -- sh -c "exec \"$standin\" --json --project \"$project\" preview-typst --card $id --out-dir \"\$(mktemp -u -p \"$work/run\")\" --page-width-px $width"
done

python3 "$here/bench/typeset_fixture.py" guide "$work/guide"
"$standin" --json init "$work/guide" >/dev/null
echo "== book preview of the guide project"
"$standin" --json --project "$work/guide" preview-book --out-dir "$work/run/guide-probe" --template essay --page-width-px $width
farm-bench -n "$pairs" --timeout 900 -- \
  sh -c "exec \"$standin\" --json --project \"$work/guide\" preview-book --out-dir \"\$(mktemp -u -p \"$work/run\")\" --template essay --page-width-px $width"

# The stand-in's own start, which the card preview's ratio carries (large in a sanitizer build).
echo "== the stand-in's start alone"
farm-bench -n "$pairs" -- "$standin" --json --project "$work/guide" projects stats
