#!/usr/bin/env python3
"""Records a PulseAudio sink's monitor (float stereo, 44,100 Hz) to RAW, and to TIMES when what it read
was played: after each read of 2 ms, one line "SECONDS FRAMES" saying that the recording's frame FRAMES
was played at SECONDS of the monotonic clock (the moment of the read less the record stream's latency
as the server gives it: the monitor's own delay and what waits in the stream's buffers). Runs until
SIGTERM or SIGINT.

    monitor_record.py SOURCE RAW TIMES
"""
import ctypes
import signal
import sys
import time


class SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


class BufferAttr(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint32) for n in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]


FLOAT32LE, RECORD, RATE, FRAME = 5, 2, 44100, 8
PIECE = 88 * FRAME  # 2 ms


def main():
    source, raw, times = sys.argv[1].encode(), sys.argv[2], sys.argv[3]
    pa = ctypes.CDLL("libpulse-simple.so.0")
    pa.pa_simple_new.restype = ctypes.c_void_p
    pa.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                 ctypes.POINTER(SampleSpec), ctypes.c_void_p, ctypes.POINTER(BufferAttr),
                                 ctypes.POINTER(ctypes.c_int)]
    pa.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int)]
    pa.pa_simple_get_latency.restype = ctypes.c_uint64
    pa.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    spec = SampleSpec(FLOAT32LE, RATE, 2)
    attr = BufferAttr(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, PIECE)
    err = ctypes.c_int(0)
    s = pa.pa_simple_new(None, b"Cadence Run test recorder", RECORD, source, b"monitor", ctypes.byref(spec), None,
                         ctypes.byref(attr), ctypes.byref(err))
    if not s:
        sys.exit("monitor_record: cannot record %s (error %d)" % (source.decode(), err.value))
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    buf = ctypes.create_string_buffer(PIECE)
    frames = 0
    with open(raw, "wb") as out, open(times, "w") as timeline:
        while not stop:
            if pa.pa_simple_read(s, buf, PIECE, ctypes.byref(err)) < 0:
                break
            now = time.monotonic()
            latency = pa.pa_simple_get_latency(s, ctypes.byref(err)) / 1e6
            out.write(buf.raw)
            frames += PIECE // FRAME
            timeline.write("%.6f %d\n" % (now - latency, frames))


if __name__ == "__main__":
    main()
