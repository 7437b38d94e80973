#!/usr/bin/env bash
# End-to-end test of the contest outputs in a real terminal: a new contest,
# four QSOs (one on 40 m, one a duplicate), then the words ADIF, PRINTLOG
# (its dialog answered, a page length of 20 refused first), LOG/RES and
# CABRILLO typed into the call field; each shows its note, the logger goes on
# (a fifth QSO is logged after them), and each file is checked against the
# log file the program wrote.
#   usage: logger_outputs.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" outputs "${1:-}" morlik python3

cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") out; echo EXIT-\$?; sleep 60"

start_pane "$run"
set_up_new_contest OUT

qso 1 pa1aa Enter Enter Enter nh Enter
qso 2 dl/pa2bb/p Space gr Enter
wait_entry_line 3 || fail "no entry line for QSO 3"
tm send-keys M-F2  # one band down: 40 m
qso 3 pa3cc Tab 7 Enter ut Enter
wait_entry_line 4 || fail "no entry line for QSO 4"
tm send-keys M-F1  # back up to 20 m: QSO 4 is a duplicate of QSO 1
qso 4 pa1aa Enter Enter Enter nh Enter
wait_entry_line 5 || fail "the entry line did not move on to QSO 5"

word() {  # types a command word into the call field
  tm send-keys "$1" Enter
}
word adif
wait_for "CONVERSION READY -> OUT.ADI !" || fail "ADIF shows no note"
word printlog
wait_for "C O N T E S T   L O G   P R I N T I N G" || fail "PRINTLOG opens no dialog"
tm send-keys "FT-1000MP" Enter "3 EL YAGI" Enter
wait_for "Lines  /  page" || fail "no page-length prompt"
tm send-keys 20 Enter
wait_for '"20" is no number from 30 to 70' || fail "a page length of 20 is not refused with its reason"
screen | grep -qF "C O N T E S T   L O G" || fail "a page length of 20 was taken"
tm send-keys 30 Enter
wait_for "CONTEST LOG OK -> OUT.FIL !" || fail "PRINTLOG shows no note"
word log/res
wait_for "CONVERSION READY -> OUT.RES !" || fail "LOG/RES shows no note"
word cabrillo
wait_for "CONVERSION READY -> OUT.CBR !" || fail "CABRILLO shows no note"
qso 5 pa5ee Enter Enter Enter zh Enter
wait_entry_line 6 || fail "the logger did not go on after the outputs"

tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"

# The outputs hold the four QSOs logged before them, as the log file has them.
python3 - "$work" <<'PY' || fail "an output does not match the log"
import datetime, os, sys
os.chdir(sys.argv[1])
log = open("OUT.LOG", "rb").read()
assert len(log) == 5 * 55, "OUT.LOG holds %d bytes" % len(log)

def field(rec, at, n):
    return rec[at + 1:at + 1 + min(rec[at], n)].decode("latin1")

qsos = []
for i in range(4):
    r = log[i * 55:(i + 1) * 55]
    qsos.append(dict(nr=field(r, 0, 4), date=field(r, 5, 6), utc=field(r, 12, 4), band=field(r, 17, 3),
                     call=field(r, 21, 14), rs=field(r, 36, 3), rr=field(r, 40, 3), prov=field(r, 44, 2),
                     mode=field(r, 47, 3), mult=field(r, 51, 2), points=r[54]))
assert [q["call"] for q in qsos] == ["PA1AA", "DL/PA2BB/P", "PA3CC", "PA1AA"], qsos
assert qsos[2]["band"] == "40 " and qsos[3]["points"] == 0, qsos

def full_date(d, sep=""):
    yy = d[4:6]
    return ("19" if int(yy) > 90 else "20") + yy + sep + d[2:4] + sep + d[0:2]

def adif_field(name, data, kind=""):
    return "<%s:%d%s>%s " % (name, len(data), ":" + kind if kind else "", data)

today = {datetime.datetime.utcnow().strftime("%d%m%y"),
         (datetime.datetime.utcnow() - datetime.timedelta(minutes=5)).strftime("%d%m%y")}
adi = open("OUT.ADI", "rb").read().decode("latin1")
head, _, body = adi.partition("\r\n")
assert any(head == "Export from MORLIK ver 1.0\xe1 *** PA0ABC *** %s <eoh>" % d for d in today), head
expected = ""
for q in qsos:
    band = "160m" if q["band"] == "160" else q["band"][:2] + "m"
    expected += (adif_field("call", q["call"]) + adif_field("qso_date", full_date(q["date"]), "d") +
                 adif_field("time_on", q["utc"]) + adif_field("band", band) + "\r\n" +
                 adif_field("mode", q["mode"].replace(" ", "")) + adif_field("rst_sent", q["rs"].replace(" ", "")) +
                 adif_field("rst_rcvd", q["rr"].replace(" ", "")) + "<eor>\r\n\r\n")
assert body == expected, "ADIF:\n" + body

res = open("OUT.RES", "rb").read().decode("latin1")
expected = "".join("%s/%s/%s %s %4d %s %s  %-14s %s\r\n" % (q["date"][2:4], q["date"][0:2], q["date"][4:6], q["utc"],
                   n + 1, q["band"], q["mode"], q["call"], q["rr"]) for n, q in enumerate(qsos))
assert res == expected, "RES:\n" + res

fil = open("OUT.FIL", "rb").read().decode("latin1")
assert "       TX/RX    : FT-1000MP\r\n       A N T    : 3 EL YAGI\r\n" in fil
assert "                           PAGE : 3 of 3\r\n" in fil
for q in qsos:
    line = " %s  %s-%s-%s  %s  %s  %-14s %s %s %s %s %d %s\r\n" % (
        q["nr"], q["date"][0:2], q["date"][2:4], q["date"][4:6], q["utc"], q["mode"], q["call"], q["band"],
        q["rs"], q["rr"], q["prov"], q["points"], q["mult"])
    assert line in fil, "FIL lacks " + line
assert "       NR OF QSO        :  4\r\n       TOTAL POINTS     :  3\r\n       TOTAL MULTIPIERS :  3\r\n" \
       "       CLAIMED SCORE    :  9\r\n" in fil, fil
assert " BAND  40 m :\r\n UT \r\n TOTAL(40 m):  1\r\n" in fil
assert fil.endswith(" " + "-" * 62 + "\r\n")

cbr = open("OUT.CBR", "rb").read().decode("utf8").split("\r\n")
assert cbr[0] == "START-OF-LOG: 3.0" and cbr[-2] == "END-OF-LOG:" and cbr[-1] == "", cbr
assert "CALLSIGN: PA0ABC" in cbr and "CLAIMED-SCORE: 9" in cbr and "CATEGORY-BAND: ALL" in cbr, cbr
for n, q in enumerate(qsos):
    line = "QSO: %5d %s %s %s %-13s %3s %-6s %-13s %3s %s" % (
        {"20 ": 14000, "40 ": 7000}[q["band"]], "PH" if q["mode"] == "SSB" else "CW", full_date(q["date"], "-"),
        q["utc"], "PA0ABC", q["rs"].strip(), "%03d" % (n + 1), q["call"], q["rr"].strip(), q["prov"])
    assert line in cbr, "CBR lacks " + line
PY
echo "PASS"
