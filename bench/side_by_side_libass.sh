#!/usr/bin/env bash
# Sublayer beside Debian's libass on the same script files, in one run: the
# PeerScripts benchmark writes the scripts and times Sublayer (32-bit, under
# Wine, through the CSRI exports); bench/native/libass_figures.c, built here
# natively against libass, times libass on the very same files (render plus a
# plain blend). Prints both medians and the ratio Sublayer / libass per
# script. An outside check only: nothing of libass is linked into Sublayer.
#   bench/side_by_side_libass.sh          (needs: apt-get install libass-dev)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${SUBLAYER_BUILD_DIR:-$here/build}"
scripts="$build/peer_scripts"
files=(dialogue.ass dialogue_blur.ass karaoke.ass signs.ass combined.ass forty_rotating.ass forty_static.ass
       forty_rotating_plain.ass many_events.ass long_cue.ass forty_colour_fades.ass)

if [[ ! -f /usr/include/ass/ass.h ]]; then
  echo "side by side: libass-dev is not installed (apt-get install libass-dev); Sublayer's figures alone follow"
  exec "$here/sublayer.sh" bench PeerScripts
fi
mkdir -p "$scripts"
gcc -O2 -o "$build/libass_figures" "$here/bench/native/libass_figures.c" -lass

SUBLAYER_BENCH_SCRIPTS="Z:${scripts//\//\\}" "$here/sublayer.sh" bench PeerScripts | tee "$build/peer_sublayer.txt"
"$build/libass_figures" "$scripts" "${files[@]}" | tee "$build/peer_libass.txt"

echo
printf '%-20s %12s %12s %8s\n' script "sublayer ms" "libass ms" ratio
awk '
  { sub(/\r$/, "") }
  FNR == NR { if ($0 ~ / median [0-9.]+ ms per frame$/) ours[$2] = $(NF - 3); next }
  { theirs = $2; if ($1 in ours && theirs > 0) printf "%-20s %12.3f %12.3f %8.2f\n", $1, ours[$1], theirs, ours[$1] / theirs }
' "$build/peer_sublayer.txt" "$build/peer_libass.txt"
