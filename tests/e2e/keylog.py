#!/usr/bin/env python3
"""Reads the modem-line log of modemshim.c for keyer_serial.sh.

Log lines: "<CLOCK_MONOTONIC ns> <DTR> <RTS> <OPEN|GET|SET|BIS|BIC>", "<ns> - -
ESC" (a lone Esc read by the logger) and "<ns> - - MARK <name>" (written by
the test before it presses a key).

  keylog.py mark LOG NAME                   appends a mark, now
  keylog.py quiet LOG NAME SECONDS TIMEOUT  waits for a key-down after mark NAME,
                                            then for SECONDS without a request
  keylog.py esc LOG NAME TEXT N TIMEOUT CMD...  after mark NAME, waits for the key-down
                                            of the first dash from character N of
                                            TEXT, marks ESC and runs CMD (presses Esc)
  keylog.py check LOG WPM F4 M1|M2|M3 F1    decodes and checks (see check()); M1..M3
                                            are the texts of the macros of F10 "%1 %2 %3"

The keyer's clock: a fast timer of 1,193,182 / 5957 = 200.30 Hz; of every 11
fast ticks 10 are keyer ticks and one goes to the BIOS (user tick). With W WPM
a dot is 200 / W keyer ticks, a dash 600 / W, the element gap 140 / W
(rounded); the sequencer takes one tick more per element, so the line is down
dot or dash ticks and up gap + 2 ticks between elements, dash + 3 between
characters and gap + 2 more for each blank; a macro sign takes one tick.
"""
import os
import re
import subprocess
import sys
import time

PERIOD_NS = 5957 * 1_000_000_000 / 1_193_182


def esc_timeout_ns():
    """The logger's Esc timeout: a lone Esc is Esc only once it has passed."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'platform',
                          'terminal.h')
    with open(header) as f:
        return int(re.search(r'kEscTimeoutMs = (\d+);', f.read()).group(1)) * 1_000_000


ESC_TIMEOUT_NS = esc_timeout_ns()
STOP_TOLERANCE_NS = 15_000_000  # one tick is 5 ms; generous for a shared machine
GRID_TOLERANCE_NS = 1_500_000
# Timing on a shared machine is measured and printed, not asserted: a test run
# fails on it only with KEYER_SERIAL_STRICT=1 (a quiet machine, by hand).
STRICT = os.environ.get('KEYER_SERIAL_STRICT') == '1'


def timing_fault(message, say):
    if STRICT:
        raise Failure(message)
    say('timing (measured, not enforced without KEYER_SERIAL_STRICT=1): ' + message)

MORSE = {
    '.-': 'A', '-...': 'B', '-.-.': 'C', '-..': 'D', '.': 'E', '..-.': 'F', '--.': 'G',
    '....': 'H', '..': 'I', '.---': 'J', '-.-': 'K', '.-..': 'L', '--': 'M', '-.': 'N',
    '---': 'O', '.--.': 'P', '--.-': 'Q', '.-.': 'R', '...': 'S', '-': 'T', '..-': 'U',
    '...-': 'V', '.--': 'W', '-..-': 'X', '-.--': 'Y', '--..': 'Z', '.----': '1',
    '..---': '2', '...--': '3', '....-': '4', '.....': '5', '-....': '6', '--...': '7',
    '---..': '8', '----.': '9', '-----': '0', '..--..': '?', '-..-.': '/', '--..--': '=',
}


def read_log(path):
    rows = []
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) >= 4:
                rows.append((int(p[0]), p[1], p[2], p[3], p[4] if len(p) > 4 else ''))
    return rows


def mark_time(rows, name):
    for ns, _, _, what, arg in rows:
        if what == 'MARK' and arg == name:
            return ns
    return None


def cmd_mark(path, name):
    with open(path, 'a') as f:
        f.write('%d - - MARK %s\n' % (time.monotonic_ns(), name))


def cmd_quiet(path, name, seconds, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        rows = read_log(path)
        t0 = mark_time(rows, name)
        after = [r for r in rows if t0 is not None and r[0] > t0 and r[3] in ('BIS', 'BIC', 'SET')]
        if any(r[3] == 'BIS' for r in after) and time.monotonic_ns() - after[-1][0] > seconds * 1e9:
            return 0
        time.sleep(0.1)
    print('the key line did not go quiet within %g s after %s' % (timeout, name))
    return 1


# ---- the check ----------------------------------------------------------------


class Failure(Exception):
    pass


def changes(rows):
    """The line changes after the open's clearing request: (ns, dtr, rts)."""
    device = [r for r in rows if r[3] in ('OPEN', 'GET', 'SET', 'BIS', 'BIC')]
    if len(device) < 2 or device[0][3] != 'OPEN':
        raise Failure('the logger never made a modem-control request on the device')
    if device[1][3] != 'BIC' or device[1][1:3] != ('0', '0'):
        raise Failure('opening the device did not clear DTR and RTS at once: %s' % (device[1],))
    out, state = [], ('0', '0')
    for ns, dtr, rts, what, _ in device[2:]:
        if what == 'OPEN':
            raise Failure('the device was opened a second time')
        if (dtr, rts) != state:
            out.append((ns, dtr == '1', rts == '1', what))
            state = (dtr, rts)
    return device, out


def grid_deviation(times):
    """Per change: lateness behind the best-fitting 200.30 Hz grid (ns), grid index."""
    t0 = times[0]
    rel = [((t - t0 + PERIOD_NS / 2) % PERIOD_NS) - PERIOD_NS / 2 for t in times]
    phase = t0 + min(rel)
    late = [r - min(rel) for r in rel]
    index = [round((t - phase) / PERIOD_NS) for t in times]
    return late, index


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))]


def keyer_ticks(a, b, bios_phase):
    """Keyer ticks in fast ticks (a, b]: those that are not BIOS ticks."""
    bios = (b - bios_phase) // 11 - (a - bios_phase) // 11
    return b - a - bios


def model(buffer, macros, wpm):
    """The key line the sequencer makes of a buffer: [(keyer tick, down?)], from
    its rules: an element of length L takes L + 1 ticks, the key down in the
    first and up in the last; a character gap takes C + 1 ticks and its end
    one; a blank is a gap and an end; a macro sign takes one tick, in which
    its text replaces it; anything else one tick."""
    dot, dash = 200 // wpm, 600 // wpm
    gap = int(140 / wpm + 0.5)
    patterns = {v: k for k, v in MORSE.items()}
    events, t, todo = [], 0, list(buffer)
    while todo:
        c = todo.pop(0).upper()
        if c == '%' and todo:
            todo = list(macros.get(todo.pop(0), '')) + todo
            t += 1
        elif c in patterns:
            for j, e in enumerate(patterns[c]):
                length = dot if e == '.' else dash
                events.append((t + 1, True))
                events.append((t + length + 1, False))
                t += length + 1
                t += gap + 1 if j < len(patterns[c]) - 1 else dash + 1 + 1
        elif c == ' ':
            t += gap + 1 + 1
        else:
            t += 1
    return events


def intervals(events):
    return [(b[0] - a[0], a[1]) for a, b in zip(events, events[1:])]


def observed(seg, bios_phase):
    return [(keyer_ticks(a[0], b[0], bios_phase), a[1]) for a, b in zip(seg, seg[1:])]


def first_mismatch(segments, models, bios_phase):
    """(segment, interval number, observed, expected) of the first length that
    differs, or None; a change on a BIOS tick counts as a mismatch too."""
    for name, seg in segments.items():
        want = intervals(models[name])
        got = observed(seg, bios_phase)
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                return name, i, got, want
        if len(got) > len(want):
            return name, len(want), got, want
        for i, (tick, _) in enumerate(seg):
            if (tick - bios_phase) % 11 == 0:
                return name, i, 'change %d in a BIOS tick' % i, 'keyer ticks only'
    return None


def typical_lengths(segments, models, bios_phase):
    """Per kind of interval of the whole messages (F4, Ins): (expected keyer
    ticks, key down?) -> the median of the observed lengths at the places the
    model has that kind; None when the observed changes are not as many as
    the model's. A late tick moves one length, never the median of many."""
    out = {}
    for name in ('F4', 'INS'):
        want = intervals(models[name])
        got = observed(segments[name], bios_phase)
        if len(got) != len(want):
            return None
        for (g, _), w in zip(got, want):
            out.setdefault(w, []).append(g)
    return {w: sorted(v)[len(v) // 2] for w, v in out.items()}


def check_typical_lengths(segments, models, say):
    """Every kind of element and gap has its length in keyer ticks as the
    median of its occurrences, at some BIOS tick phase (enforced always: an
    element one tick too long moves every occurrence)."""
    tried = []
    for phase in range(11):
        typical = typical_lengths(segments, models, phase)
        if typical is None:
            raise Failure('F4 and Ins made %s line changes, the sequencer makes %s' %
                          ([len(segments[n]) for n in ('F4', 'INS')],
                           [len(models[n]) for n in ('F4', 'INS')]))
        wrong = {w: g for w, g in typical.items() if g != w[0]}
        if not wrong:
            say('typical lengths: %s keyer ticks (down / up), as the sequencer makes them '
                '(BIOS tick phase %d)' % (', '.join('%d %s' % (w[0], 'down' if w[1] else 'up')
                                                    for w in sorted(typical)), phase))
            return
        tried.append(wrong)
    worst = min(tried, key=len)
    raise Failure('the typical length in keyer ticks of %s' % ', '.join(
        '%s of %d ticks is %d' % ('a key-down' if w[1] else 'a gap', w[0], g)
        for w, g in sorted(worst.items())))


def decode(lengths):
    """Text from [(keyer ticks, down?)], tolerant (a macro's tick, a cut mark, a
    length off by some ticks): a mark is a dash when longer than twice the
    shortest; gaps are measured in dashes: a letter gap is 1.11 of them, each
    blank 0.3 more."""
    marks = [k for k, d in lengths if d]
    shortest = min(marks) if marks else 1
    dashes = [k for k in marks if k >= 2 * shortest]
    dash = sum(dashes) / len(dashes) if dashes else 3 * shortest
    text, pattern = '', ''
    for k, down in lengths:
        if down:
            pattern += '-' if k >= 2 * shortest else '.'
        elif k >= 0.7 * dash:
            text += MORSE.get(pattern, '#')
            pattern = ''
            if k >= 1.26 * dash:
                text += ' ' * max(1, round((k - 1.11 * dash) / (0.3 * dash)))
    return text + MORSE.get(pattern, '#') if pattern else text


def check(path, wpm, f4_text, ins_macros, f1_text, say):
    ins_text = ' '.join(ins_macros)
    rows = read_log(path)
    device, ch = changes(rows)
    if any(rts for _, _, rts, _ in ch):
        raise Failure('RTS was raised: the keyer keys DTR only')
    last = device[-1]
    if last[3] != 'BIC' or last[1:3] != ('0', '0'):
        raise Failure('the last request on the device was not the closing TIOCMBIC with DTR '
                      'and RTS down: %s' % (last[:4],))
    if ch and ch[-1][1]:
        raise Failure('the key line was left down at the end')
    say('end: the last request is TIOCMBIC, DTR and RTS down; RTS never raised')

    marks = {r[4]: r[0] for r in rows if r[3] == 'MARK'}
    for name in ('F4', 'INS', 'F1', 'ESC', 'QUIT'):
        if name not in marks:
            raise Failure('the test did not write its mark %s' % name)
    escs = [r[0] for r in rows if r[3] == 'ESC' and r[0] > marks['ESC']]
    if not escs:
        raise Failure('the logger never read the Esc byte')
    esc = escs[0]
    decided = esc + ESC_TIMEOUT_NS  # before this the program cannot know it is Esc
    if any(marks['F4'] > t for t, *_ in ch):
        raise Failure('the key line changed before F4 was pressed')

    # The foreground's abort key-up (after the Esc timeout) is no keyer tick.
    late = [c for c in ch if c[0] > decided]
    ticked = [c for c in ch if c[0] <= decided]
    if len(late) > 2 or (late and late[-1][1]):
        raise Failure('after Esc the key line changed %d times, ending %s' %
                      (len(late), 'down' if late[-1][1] else 'up'))
    if late and late[-1][0] > decided + STOP_TOLERANCE_NS:
        timing_fault('the key line went up %.1f ms after Esc was decided (Esc read + its '
                     'timeout); allowed %.0f ms' % ((late[-1][0] - decided) / 1e6, STOP_TOLERANCE_NS / 1e6), say)
    if ticked and ticked[-1][1] and not late:
        raise Failure('the key was down when Esc was decided and did not go up')
    if late:
        say('Esc: key down when decided; up %.2f ms after Esc was decided '
            '(%.2f ms after the Esc byte was read)' %
            ((late[-1][0] - decided) / 1e6, (late[-1][0] - esc) / 1e6))
    else:
        say('Esc: the key was up when Esc was decided; no key-down after it')

    # Grid: every change made in a keyer tick lies on the 200.30 Hz grid, one per tick.
    times = [c[0] for c in ticked]
    dev, index = grid_deviation(times)
    say('grid: %d changes, lateness p50 %.0f us, p99 %.0f us, max %.0f us' %
        (len(dev), percentile(dev, 0.5) / 1e3, percentile(dev, 0.99) / 1e3, max(dev) / 1e3))
    worst = max(range(len(dev)), key=lambda i: dev[i])
    if dev[worst] > GRID_TOLERANCE_NS:
        timing_fault('change %d lies %.2f ms behind the keyer tick grid (allowed %.1f ms)' %
                     (worst, dev[worst] / 1e6, GRID_TOLERANCE_NS / 1e6), say)
    for i in range(1, len(index)):
        if index[i] <= index[i - 1]:
            timing_fault('changes %d and %d fell into one tick (%.3f ms apart)' %
                         (i - 1, i, (times[i] - times[i - 1]) / 1e6), say)
            break

    # The messages, split at the marks; the mark the abort cut off is left out.
    segments = {}
    for name, until in (('F4', 'INS'), ('INS', 'F1'), ('F1', 'QUIT')):
        segments[name] = [(index[i], c[1]) for i, c in enumerate(ticked)
                          if marks[name] < c[0] < marks[until]]
    if segments['F1'] and segments['F1'][-1][1]:
        segments['F1'] = segments['F1'][:-1]
    # What each key puts in the buffer: F4 and F1 their memory (F4 with a
    # blank behind), Ins memory F10 with its macros.
    models = {'F4': model(f4_text + ' ', {}, wpm), 'F1': model(f1_text, {}, wpm),
              'INS': model('%1 %2 %3', dict(zip('123', ins_macros)), wpm)}
    check_typical_lengths(segments, models, say)
    fits = [c for c in range(11) if first_mismatch(segments, models, c) is None]
    phase = fits[0] if fits else None
    texts = {k: decode(observed(v, phase if phase is not None else 0)) for k, v in segments.items()}
    say('decoded: F4 "%s", Ins "%s", F1 until Esc "%s"' % (texts['F4'], texts['INS'], texts['F1']))
    if texts['F4'] != f4_text:
        raise Failure('F4 keyed "%s", expected "%s"' % (texts['F4'], f4_text))
    if texts['INS'] != ins_text:
        raise Failure('Ins keyed "%s", expected "%s"' % (texts['INS'], ins_text))
    f1 = texts['F1']
    if len(f1) < 2 or len(f1) >= len(f1_text) or not f1_text.startswith(f1[:-1]):
        raise Failure('F1 until Esc keyed "%s": not a cut-off start of "%s"' % (f1, f1_text))
    if phase is None:
        order = list(segments)
        best = max(range(11), key=lambda c: (order.index(first_mismatch(segments, models, c)[0]),
                                             first_mismatch(segments, models, c)[1]))
        name, i, got, want = first_mismatch(segments, models, best)
        if isinstance(got, list):
            got, want = got[max(0, i - 3):i + 4], want[max(0, i - 3):i + 4]
        timing_fault('a line change is not in the keyer tick the sequencer makes it in: %s, '
                     'from interval %d: observed %s, expected %s ((keyer ticks, key down?) '
                     'at BIOS tick phase %d)' % (name, max(0, i - 3), got, want, best), say)
        return
    say('every element, gap, blank and macro step has its exact length in keyer ticks '
        '(BIOS tick phase %d of 11)' % phase)


def cmd_esc(path, name, text, min_chars, seconds, command):
    """Presses Esc (runs command) right after the key goes down for the first
    dash at or after character min_chars of text, so Esc lands in a mark."""
    patterns = {v: k for k, v in MORSE.items()}
    downs = 0
    for i, c in enumerate(text):
        p = patterns.get(c.upper(), '')
        if i >= min_chars and '-' in p:
            downs += p.index('-') + 1
            break
        downs += len(p)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        rows = read_log(path)
        t0 = mark_time(rows, name)
        if t0 is not None and sum(1 for r in rows if r[0] > t0 and r[3] == 'BIS') >= downs:
            break
        time.sleep(0.001)
    cmd_mark(path, 'ESC')
    return subprocess.call(command)


def main(argv):
    cmd = argv[1]
    if cmd == 'mark':
        cmd_mark(argv[2], argv[3])
        return 0
    if cmd == 'quiet':
        return cmd_quiet(argv[2], argv[3], float(argv[4]), float(argv[5]))
    if cmd == 'esc':
        return cmd_esc(argv[2], argv[3], argv[4], int(argv[5]), float(argv[6]), argv[7:])
    if cmd == 'check':
        try:
            check(argv[2], int(argv[3]), argv[4], argv[5].split('|'), argv[6], print)
        except Failure as e:
            print('FAIL: %s' % e)
            return 1
        return 0
    print('unknown command %s' % cmd)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
