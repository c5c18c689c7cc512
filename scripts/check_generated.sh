#!/usr/bin/env bash
# Re-runs every generator of checked-in files and fails when the tree differs
# afterwards, so that a table and the code generated from it never drift apart.
#
# The convention every generator (`<folder>/tools/gen_*.py`, and
# `pilvar-core/tools/embed_data.py`) follows: it runs with no arguments from
# any folder, writes its checked-in outputs in place, and writes the same bytes
# for the same inputs. A new generator that follows it is picked up here
# without an edit.
#
# Uncommitted edits made before the run are left out of the comparison, so
# the check also works in a working copy that is not clean; in a fresh clone
# any change at all fails it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Generators whose input lives outside the repository run only where that
# input is present; elsewhere they are skipped, each with its reason.
declare -A skipped=()
# Reads Unicode's MathClass data from the shared data folder beside the
# repository, which a clone on its own does not have.
if [[ ! -f "$root/../shared/data/unicode/MathClass-15.txt" ]]; then
  skipped[selvo/utils/tools/gen_math_class.py]=1
fi
# Reads the Unicode 15.1 segmentation data from the same folder.
if [[ ! -f "$root/../shared/data/unicode/15.1.0-GraphemeBreakTest.txt" ]]; then
  skipped[selvo/utils/tools/gen_grapheme_tables.py]=1
fi
# Reads the titles of the built-in citation styles from Debian's
# citation-style-language-styles, which scripts/setup.sh installs.
if [[ ! -f /usr/share/citation-style-language/styles/ieee.csl ]]; then
  skipped[selvo/library/tools/gen_csl_styles.py]=1
fi

# One line per uncommitted or untracked file: its content hash and its path.
fingerprint() {
  local path
  { git diff --name-only -z HEAD --; git ls-files -z --others --exclude-standard; } |
    while IFS= read -r -d '' path; do
      if [[ -e "$path" ]]; then sha256sum -- "$path"; else echo "deleted  $path"; fi
    done | sort -u
}

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check_generated: needs a git working copy to compare against" >&2
  exit 1
fi

mapfile -t generators < <(git ls-files -- '*/tools/gen_*.py' 'pilvar-core/tools/embed_data.py')
if ((${#generators[@]} == 0)); then
  echo "check_generated: no generators found" >&2
  exit 1
fi

before="$(fingerprint)"
for generator in "${generators[@]}"; do
  if [[ -n "${skipped[$generator]:-}" ]]; then
    echo "check_generated: skipping $generator"
    continue
  fi
  echo "check_generated: $generator"
  # From another folder, so that a generator relying on the current folder fails.
  (cd / && python3 "$root/$generator" >/dev/null)
done
after="$(fingerprint)"

if [[ "$before" != "$after" ]]; then
  echo "check_generated: these files differ from their generators' output;" \
    "run the generators and commit what they write:" >&2
  diff <(echo "$before") <(echo "$after") | sed -n 's/^[<>] [^ ]*  //p' | sort -u >&2
  git diff --stat >&2
  exit 1
fi
echo "check_generated: every generated file is up to date"
