#!/usr/bin/env bash
# Renders small documents of every kind (a notebook, Markdown, code, CSV)
# thousands of times side by side with the developer render tool, at one,
# two, four and eight threads and at the default, unpinned, and counts the
# runs that crashed (ended by a signal) or failed. The export's pool and
# the main thread hand frames over to each other; a fault there shows only
# when threads truly run at once, so the renders run many at a time, with
# busy processes beside them when asked.
#
# usage: scripts/stress_render.sh RENDER_TOOL [RENDERS [JOBS [LOAD]]]
#   RENDERS  renders in all (default 5000)
#   JOBS     renders at a time (default 9)
#   LOAD     busy processes running beside them (default 0)
set -euo pipefail
ulimit -c 0

tool="$(realpath "$1")"
renders="${2:-5000}"
jobs="${3:-9}"
load="${4:-0}"

work="$(mktemp -d "${TMPDIR:-/tmp}/pilvar-stress.XXXXXX")"
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/note.ipynb" <<'EOF'
{"cells": [
  {"cell_type": "markdown", "metadata": {}, "source": ["# Orphan page\n", "\n", "Some *text* with `code` and a [link](https://example.com)."]},
  {"cell_type": "code", "execution_count": 1, "metadata": {}, "source": ["print('hello')\n", "x = [i * i for i in range(5)]"],
   "outputs": [{"output_type": "stream", "name": "stdout", "text": ["hello\n"]}]},
  {"cell_type": "code", "execution_count": 2, "metadata": {}, "source": ["x"],
   "outputs": [{"output_type": "execute_result", "execution_count": 2, "metadata": {}, "data": {"text/plain": ["[0, 1, 4, 9, 16]"]}}]}
 ],
 "metadata": {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"}},
 "nbformat": 4, "nbformat_minor": 5}
EOF
cat >"$work/short.md" <<'EOF'
# Title

A paragraph with **bold** and a footnote.[^1]

- one
- two

| a | b |
|---|---|
| 1 | 2 |

[^1]: The note.
EOF
cat >"$work/code.py" <<'EOF'
def fib(n: int) -> int:
    """The n-th Fibonacci number."""
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print([fib(i) for i in range(10)])
EOF
{
  echo "city,count,date"
  for i in $(seq 1 40); do echo "City $i,$((i * 37)),2024-01-$(printf '%02d' $((i % 28 + 1)))"; done
} >"$work/table.csv"

inputs=(note.ipynb short.md code.py table.csv)
threads=(1 2 4 8 default)

for _ in $(seq 1 "$load"); do
  (while :; do :; done) &
  busy+=("$!")
done

# One line per render: its status, its input and its thread count.
render_one() {
  local i="$1" input="${inputs[$(($1 % 4))]}" count="${threads[$(($1 / 4 % 5))]}"
  local args=()
  [ "$count" != default ] && args=(--threads "$count")
  local status=0
  "$tool" "${args[@]}" "$work/$input" "$work/out$i.pdf" >/dev/null 2>"$work/err$i" || status=$?
  echo "$status $input $count"
  if [ "$status" = 0 ]; then rm -f "$work/out$i.pdf" "$work/err$i"; fi
}
export -f render_one
export tool work
export inputs_list="${inputs[*]}" threads_list="${threads[*]}"

start=$(date +%s)
seq 0 $((renders - 1)) |
  xargs -P "$jobs" -I{} bash -c 'inputs=($inputs_list); threads=($threads_list); render_one {}' >"$work/statuses"
seconds=$(($(date +%s) - start))

total=$(wc -l <"$work/statuses")
crashed=$(awk '$1 >= 128' "$work/statuses" | wc -l)
failed=$(awk '$1 != 0 && $1 < 128' "$work/statuses" | wc -l)
echo "$total renders in ${seconds}s, $jobs at a time beside $load busy processes: $crashed crashed, $failed failed"
if [ "$crashed" != 0 ] || [ "$failed" != 0 ]; then
  awk '$1 != 0' "$work/statuses" | sort | uniq -c | sort -rn | head -20
  for err in "$work"/err*; do
    [ -s "$err" ] && { echo "--- $err"; head -5 "$err"; break; }
  done
  exit 1
fi
