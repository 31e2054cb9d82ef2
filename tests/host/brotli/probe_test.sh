#!/usr/bin/env bash
# brotli-probe end to end: decodes what the brotli tool encodes, and fails
# with one line on a bad stream.
set -euo pipefail
probe=$1 brotli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 200000 /dev/urandom >"$work/random"
for i in $(seq 1 3000); do echo "line $i of the launch page <div class=\"mark\">Plenora</div>"; done >"$work/text"
for f in random text; do
    "$brotli" -c -q 9 "$work/$f" >"$work/$f.br"
    "$probe" <"$work/$f.br" >"$work/$f.out"
    cmp "$work/$f" "$work/$f.out"
done

head -c 100 "$work/text.br" >"$work/cut.br"
if "$probe" <"$work/cut.br" >"$work/cut.out" 2>"$work/cut.err"; then
    echo "a truncated stream decoded"; exit 1
fi
[ "$(wc -l <"$work/cut.err")" -eq 1 ] || { echo "expected one line:"; cat "$work/cut.err"; exit 1; }
grep -q '^brotli-probe: ' "$work/cut.err"
echo "brotli-probe: 1 passed, 0 failed"
