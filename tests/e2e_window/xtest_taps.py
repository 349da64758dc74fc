#!/usr/bin/env python3
"""Taps along a window calibration through the X test extension, as a player's mouse would: LATE_MS
after each tap beat as the game hears it. The beats are timed from the game's trace (each
"calibration_click" line gives the heard click track's position at a moment of the monotonic clock),
read as it is written. Writes each press to OUT (JSON): its monotonic time ("sent") and how long after
its click it really went ("delay", ms: a loaded machine wakes the tapper late now and then), then closes
the popup. With "visual" it answers the picture test instead: LATE_MS after each flash reaches the screen
("calibration_flash" lines give that moment on the monotonic clock, written as the frame is made, before
it is shown).

    xtest_taps.py TRACE OUT LATE_MS [visual]
"""
import ctypes
import json
import os
import sys
import time

FIRST, BEAT, LISTEN, TAPS = 0.5, 0.6, 4, 16


def main():
    trace, out, late = sys.argv[1], sys.argv[2], float(sys.argv[3]) / 1000.0
    visual = len(sys.argv) > 4 and sys.argv[4] == "visual"
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xtest_taps: no X display")

    def click():
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        x11.XFlush(display)
        pressed = time.monotonic()
        time.sleep(0.02)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        return pressed

    deadline = time.monotonic() + 60
    while not os.path.exists(trace) and time.monotonic() < deadline:
        time.sleep(0.01)
    presses, planned, moved, last = [], set(), False, None
    with open(trace) as f:
        pending = ""
        while len(presses) < TAPS and time.monotonic() < deadline:
            chunk = f.readline()
            if not chunk:
                time.sleep(0.002)
                continue
            pending += chunk
            if not pending.endswith("\n"):
                continue
            line, pending = pending, ""
            try:
                ev = json.loads(line)
            except ValueError:
                continue
            if ev.get("event") != ("calibration_flash" if visual else "calibration_click"):
                continue
            if not moved:  # the pointer over the window (the only one; no window manager)
                xtst.XTestFakeMotionEvent(display, -1, 512, 640, 0)
                x11.XFlush(display)
                moved = True
            if visual:
                k = ev["flash"]  # this flash: its line comes before its frame is on the screen
                when = ev["shown"] + late
            else:
                # The device's clock runs apart from the monotonic one (SDL's disk driver about 1 % fast):
                # its rate is taken from the last two lines.
                rate = 1.0
                if last and ev["clock"] > last["clock"]:
                    rate = (ev["heard"] - last["heard"]) / (ev["clock"] - last["clock"])
                last = ev
                k = ev["click"] + 1  # the next click, a beat after this one
                when = ev["clock"] + (FIRST + BEAT * k - ev["heard"]) / rate + late
            if k < LISTEN or k >= LISTEN + TAPS or k in planned:
                continue
            planned.add(k)
            while time.monotonic() < when - 0.002:
                time.sleep(0.001)
            while time.monotonic() < when:
                pass
            sent = click()
            presses.append({"sent": sent, "delay": (sent - when + late) * 1000.0})
    time.sleep(BEAT + 0.5)  # past the last beat: the result shows
    click()  # and a click closes it
    with open(out, "w") as o:
        json.dump(presses, o)


if __name__ == "__main__":
    main()
