#!/usr/bin/env bash
# The German manual pages as man shows them: man_pages_test.sh PAGE...
# - neither groff nor man warns about a page;
# - at every other width from 40 to 100 columns, no word is broken where English
#   hyphenation patterns break German words (the known cases below), and
#   no command name, option, setting name or path is broken at all.
set -uo pipefail
fail=0
problem() { echo "$*" >&2; fail=1; }

# Breaks that English patterns make in the pages' German words and names.
english=(
  Laufw‐erk Verze‐ichnis Ze‐ichen ze‐ichen Spe‐icher Seit‐enkopf Druck‐erdefinition
  Druckerdef‐inition Gle‐ichheitszeichen Gleichheit‐szeichen Zeile‐nende Rechn‐ers
  li‐est weit‐ere Ro‐hdaten Net‐zwerkdrucker Netzw‐erkdrucker Rückset‐zcodes
  Standar‐dausgabe Dez‐imalbytes Ausgabebere‐ich ges‐tartet let‐zten Rechenblat‐tname
  zeig‐text qzin‐stall pdfto‐text
)

for page in "$@"; do
  name=$(basename "$page")
  warnings=$(groff -ww -mandoc -K utf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || problem "groff warns about $name: $warnings"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || problem "man warns about $name: $warnings"
  # Each word broken at a line's end, joined with its rest ("Lauf‐werk"),
  # after the width it was broken at.
  broken=$(for width in $(seq 40 2 100); do
    MANWIDTH=$width man -l "$page" 2>/dev/null |
      awk -v width="$width" '{ sub(/^ +/, "") }
        pending != "" { split($0, w, " "); print width ": " pending w[1]; pending = "" }
        /‐$/ { n = split($0, w, " "); pending = w[n] }'
  done)
  while read -r line; do
    [ -n "$line" ] && problem "$name, width $line: English hyphenation"
  done < <(grep -F -f <(printf '%s\n' "${english[@]}") <<<"$broken")
  while read -r line; do
    [ -n "$line" ] && problem "$name, width $line: a name broken"
  done < <(grep -E ': .*([/_]|qzprint|zeigtext|qzinstall|--)' <<<"$broken")
done
exit "$fail"
