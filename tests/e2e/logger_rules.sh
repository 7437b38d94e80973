#!/usr/bin/env bash
# End-to-end test of the contest rules in a real terminal: in a new contest a
# call is logged, then the same station as a portable on the same band and
# mode: the dupe window shows the first QSO in light red, the entry line's
# call turns light red, and the QSO is logged with 0 points. After a few more
# QSOs (one on another band, one on another mode) the statistics panel must
# show the QSOs, multipliers and points per band, the totals and the score
# that the log file holds.
#   usage: logger_rules.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" rules "${1:-}" morlik python3

# Light red text (colour 12) as the terminal draws it: bright red foreground.
is_light_red() { grep -qE $'\e\\[([0-9;]*;)?(91|38;5;9)(;[0-9;]*)?m'"$1"; }

cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") rules; echo EXIT-\$?; sleep 60"

start_pane "$run"

# --- a new contest ---------------------------------------------------------------
set_up_new_contest RULES 2  # an SSB contest
# Without real-time priority the start's note covers the left of the dupe window's header.
wait_for "              CW                               SSB" || wait_for "CW: NORMAL PRIORITY, SEE README  SSB" ||
  fail "no empty dupe window at start"

# --- a duplicate after its twin ----------------------------------------------------
qso 1 pa0zzz Enter Enter Enter nh Enter
qso 2 pa0zzz/p Enter
wait_for "   1 " || fail "no dupe window line for QSO 1"
# The duplicate check has drawn when the call on the entry line turns light red.
entry_red() { is_light_red "PA0ZZZ/P" <<<"$(coloured | sed -n 11p)"; }
wait_until 30 entry_red || fail "the duplicate call on the entry line is not light red: $(coloured | sed -n 11p)"
pic=$(coloured)
dupe_row=$(sed -n 23p <<<"$pic")  # the " 20" row of the dupe window
grep -qF "PA0ZZZ 59  NH" <<<"$(sed -n 23p <<<"$(screen)")" || fail "QSO 1 is not in the 20 m row of the dupe window"
is_light_red "   1 [0-9]{4} PA0ZZZ 59  NH" <<<"$dupe_row" || fail "QSO 1 is not light red in the dupe window: $dupe_row"
entry=$(sed -n 11p <<<"$pic")
is_light_red "PA0ZZZ/P" <<<"$entry" || fail "the duplicate call on the entry line is not light red: $entry"
tm send-keys Enter Enter nh Enter
wait_entry_line 3 || fail "QSO 2 was not logged"
grep -qE "PA0ZZZ/P +20  59  59   NH  SSB   0" <<<"$(screen)" || fail "the duplicate is not logged with 0 points"

# --- a few more QSOs: another band, another mode, a new province --------------------
qso 3 pa1aa Enter Enter Enter gr Enter
qso 4 M-F2 pa2bb Enter Enter Enter gr Enter     # 40 m
qso 5 M-F4 pa0zzz Enter Enter Enter nh Enter    # 40 m CW
qso 6 M-F1 M-F3 pa3cc Enter Enter Enter ut Enter  # back to 20 m SSB
wait_entry_line 7 || fail "QSO 6 was not logged"
wait_for "$(printf ' #QSO        %4d' 6)" || fail "the statistics panel does not count 6 QSOs"

# --- the statistics panel against the log file --------------------------------------
expected=$(python3 - RULES.LOG <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert len(data) % 55 == 0
bands = ["160", "80 ", "40 ", "20 ", "15 ", "10 "]
def text(rec, off, n):
    return rec[off + 1: off + 1 + min(rec[off], n)].decode("latin-1")
qsos = {b: 0 for b in bands}; points = dict(qsos); provs = {b: set() for b in bands}
for i in range(0, len(data), 55):
    r = data[i:i + 55]
    band = text(r, 17, 3)
    qsos[band] += 1
    points[band] += r[54]
    provs[band].add(text(r, 44, 2))
n = len(data) // 55
tm, tp = sum(len(p) for p in provs.values()), sum(points.values())
for b in bands:
    print("  %-3s %3d  %2d%5d" % (b, qsos[b], len(provs[b]), points[b]))
print(" TOTAL    %3d %4d" % (tm, tp))
print(" #QSO        %4d" % n)
print(" SCORE     %7d" % (tm * tp))
PY
) || fail "could not read RULES.LOG"
panel=$(screen)
while IFS= read -r want; do
  grep -qF -- "$want" <<<"$panel" || fail "the statistics panel does not show '$want' (from the log file)"
done <<<"$expected"
grep -qF "  20    4   3    3" <<<"$panel" || fail "the 20 m row is not 4 QSOs, 3 multipliers, 3 points"
grep -qF " SCORE          25" <<<"$panel" || fail "the score is not 5 multipliers x 5 points"

tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"
echo "PASS"
