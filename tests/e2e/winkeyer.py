"""A WinKeyer stand-in on a pseudo-terminal for the end-to-end test, from the
keyer's public host-mode protocol: host open (00h 02h) answered with the
version byte 23, host close (00h 03h), speed (02h n), clear buffer (0Ah),
the other commands' arguments skipped, text sent at the speed in force five
times faster than real Morse, busy and idle status bytes (C4h / C0h), the
echo of each character once sent. A file named BREAKIN appearing beside its
log plays a paddle break-in (status C6h, buffer cleared).

Every event goes to the log, one line each: "open", "close", "speed N",
"clear", "send C", "idle", "breakin".

  winkeyer.py LINK LOG     the pty's device is reached through LINK
"""
import os
import pty
import select
import sys
import time
import tty

ARGS = {0x04: 2, 0x05: 3, 0x0F: 15, 0x1B: 2}
NO_ARGS = {0x07, 0x08, 0x0A, 0x13, 0x15, 0x1E, 0x1F}
MORSE = {
    "A": ".-", "B": "-...", "C": "-.-.", "D": "-..", "E": ".", "F": "..-.", "G": "--.", "H": "....",
    "I": "..", "J": ".---", "K": "-.-", "L": ".-..", "M": "--", "N": "-.", "O": "---", "P": ".--.",
    "Q": "--.-", "R": ".-.", "S": "...", "T": "-", "U": "..-", "V": "...-", "W": ".--", "X": "-..-",
    "Y": "-.--", "Z": "--..", "0": "-----", "1": ".----", "2": "..---", "3": "...--", "4": "....-",
    "5": ".....", "6": "-....", "7": "--...", "8": "---..", "9": "----.", "?": "..--..", "/": "-..-.",
}


def units(c):
    if c == " ":
        return 7
    p = MORSE.get(c, "")
    return 3 + sum(3 if e == "-" else 1 for e in p) + max(0, len(p) - 1)


def main():
    link, log_path = sys.argv[1], sys.argv[2]
    breakin_file = os.path.join(os.path.dirname(log_path), "BREAKIN")
    master, slave = pty.openpty()
    tty.setraw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    log = open(log_path, "w", buffering=1)
    admin, skip, arg_for = False, 0, None
    speed, buf, busy, sending_until, current = 22, [], False, 0.0, None

    def status(b):
        os.write(master, bytes([b]))

    while True:
        r, _, _ = select.select([master], [], [], 0.005)
        if r:
            for b in os.read(master, 256):
                if arg_for is not None:
                    if arg_for == 0x02:
                        speed = b
                        log.write("speed %d\n" % b)
                    arg_for = None
                elif skip:
                    skip -= 1
                elif admin:
                    admin = False
                    if b == 0x02:
                        os.write(master, bytes([23]))
                        log.write("open\n")
                    elif b == 0x03:
                        log.write("close\n")
                    elif b == 0x04:
                        skip = 1
                elif b == 0x00:
                    admin = True
                elif b == 0x0A:
                    buf, current, sending_until = [], None, 0.0
                    log.write("clear\n")
                elif 0x20 <= b < 0x80:
                    buf.append(chr(b))
                elif b in NO_ARGS:
                    pass
                elif b == 0x02:
                    arg_for = b
                else:
                    skip = ARGS.get(b, 1)
        if os.path.exists(breakin_file):
            os.unlink(breakin_file)
            buf, current, sending_until = [], None, 0.0
            status(0xC6)
            log.write("breakin\n")
        now = time.monotonic()
        if current is not None and now >= sending_until:
            os.write(master, current.encode())
            current = None
        if current is None and buf:
            if not busy:
                busy = True
                status(0xC4)
            current = buf.pop(0)
            log.write("send %s\n" % current)
            sending_until = now + units(current) * 1.2 / max(speed, 1) / 5
        elif current is None and busy:
            busy = False
            status(0xC0)
            log.write("idle\n")


if __name__ == "__main__":
    main()
