#!/usr/bin/env bash
# Side by side with the tools a user would pick instead, on the same generated
# files and the same pinned cores: 8 MB of plain text against a text-to-
# PostScript converter piped into Ghostscript's ps2pdf, and a CSV table of
# 100,000 rows against the office suite's headless converter. Prints, for one
# core and for four, the median CPU seconds (user + system of the whole
# process tree), wall seconds and peak memory of each, and the ratios pair
# by pair (the two run in turn, so that a shared machine loads both alike).
#
#   bench/peers.sh RENDER_TOOL [RUNS]
#
# RENDER_TOOL is a Release pilvar-render-file. A peer that is not installed
# (enscript and ps2pdf; soffice) is skipped with a line saying so. The files
# go into a temporary folder that is removed at the end. Each command runs
# once unmeasured first (the office suite makes its profile then).
set -euo pipefail

tool=${1:?usage: bench/peers.sh RENDER_TOOL [RUNS]}
runs=${2:-5}
tool=$(realpath "$tool")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same shapes as end_to_end_bench: numbered lines of most of a row with a
# blank line after every seventh, and five-column records under a header.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
parts, size, line = [], 0, 0
while size < 8 << 20:
    s = f"Line {line} of a plain text file, with enough words to fill most of a row.\n"
    if line % 7 == 6:
        s += "\n"
    parts.append(s); size += len(s); line += 1
open(f"{work}/plain.txt", "w").write("".join(parts))
names = ["Ana Ruiz", "Bo Chen", "Carla Diaz", "Dev Patel", "Eva Novak", "Femi Ade"]
cities = ["Lisbon", "Osaka", "Quito", "Tampere", "Accra", "Leeds", "Cork"]
state = 7
def nxt(below):
    global state
    state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
    return (state >> 8) % below
rows = ["id,name,city,amount,date\n"]
for row in range(100000):
    rows.append(f"{100000 + row},{names[nxt(6)]},{cities[nxt(7)]},{nxt(100000)}.{10 + nxt(90)},"
                f"2024-{10 + nxt(3)}-{10 + nxt(19)}\n")
open(f"{work}/table.csv", "w").write("".join(rows))
EOF

# pair CPUS RUNS OURS PEER: runs the two commands (each a string for
# `sh -c`) in turn, ours then the peer's, RUNS times after one unmeasured
# round, so that both see the same load of a shared machine; prints
# "cpu wall peak_mib" of ours, then of the peer, as medians, then the
# medians of the CPU ratio and the wall speed-up pair by pair.
pair() {
  local cpus=$1 n=$2 ours=$3 peer=$4
  local times="$work/times"
  : >"$times"
  for ((i = 0; i <= n; i++)); do
    for who in ours peer; do
      local command=$ours
      [[ $who == peer ]] && command=$peer
      rm -rf "$work/out" && mkdir -p "$work/out"
      if ((i == 0)); then
        taskset -c "$cpus" sh -c "$command" >/dev/null 2>&1
      else
        /usr/bin/time -f "$who %U %S %e %M" -a -o "$times" taskset -c "$cpus" sh -c "$command" >/dev/null 2>&1
      fi
    done
  done
  awk '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "ours" { n++; oc[n] = $2 + $3; ow[n] = $4; om[n] = $5 }
    $1 == "peer" { m++; pc[m] = $2 + $3; pw[m] = $4; pm[m] = $5; rc[m] = oc[m] / pc[m]; rw[m] = pw[m] / ow[m] }
    END {
      printf "%.2f %.2f %.0f %.2f %.2f %.0f %.2f %.1f\n", median(oc, n), median(ow, n), median(om, n) / 1024,
             median(pc, m), median(pw, m), median(pm, m) / 1024, median(rc, m), median(rw, m)
    }' "$times"
}

row() {
  local kind=$1 threads=$2
  read -r oc ow om pc pw pm rc rw <<<"$3"
  echo "| $kind | $threads | $oc / $ow | $om | $pc / $pw | $pm | $rc | ${rw}x |"
}

echo "| kind | threads | Pilvar CPU / wall s | Pilvar MiB | peer CPU / wall s | peer MiB | CPU ratio (ours/peer, median of pairs) | wall speed-up (median of pairs) |"
echo "|---|---|---|---|---|---|---|---|"

text_peer=""
if command -v enscript >/dev/null && command -v ps2pdf >/dev/null; then
  text_peer=yes
else
  echo "(text: enscript or ps2pdf not installed, skipped)"
fi
csv_peer=""
if command -v soffice >/dev/null; then
  csv_peer=yes
else
  echo "(CSV: soffice not installed, skipped)"
fi

profile="file://$work/office-profile"
for threads in 1 4; do
  cpus=0
  ((threads == 4)) && cpus=0-3
  if [[ -n $text_peer ]]; then
    row "text 8 MB" "$threads" "$(pair "$cpus" "$runs" \
      "'$tool' --threads $threads '$work/plain.txt' '$work/out/plain.pdf'" \
      "enscript -q -p - '$work/plain.txt' | ps2pdf - '$work/out/plain.pdf'")"
  fi
  if [[ -n $csv_peer ]]; then
    row "CSV 100,000 rows" "$threads" "$(pair "$cpus" "$runs" \
      "'$tool' --threads $threads '$work/table.csv' '$work/out/table.pdf'" \
      "soffice '-env:UserInstallation=$profile' --headless --convert-to pdf --outdir '$work/out' '$work/table.csv'")"
  fi
done
