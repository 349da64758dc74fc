#!/usr/bin/env python3
"""Writes an assets folder whose level catalogue holds N levels: the shipped ones first, then copies of
the first shipped level under new keys, all unlocked. Passed with --assets before the shipped assets it
stands in for a big song library (imports make one).

    bench/make-catalogue.py 10000 /tmp/cat10k
    build/cadencerun play --headless --level OdeToJoy --autoplay --assets /tmp/cat10k ...
"""
import json
import os
import sys


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit():
        sys.exit("usage: make-catalogue.py LEVELS OUTDIR")
    total, out = int(sys.argv[1]), sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "assets", "Resources", "Config", "SceneCfg.json")) as f:
        shipped = json.load(f)
    levels = dict(shipped)
    first_name, first = next(iter(shipped.items()))
    next_id = max(cfg.get("id", 0) for cfg in shipped.values()) + 1
    while len(levels) < total:
        copy = dict(first, id=next_id, title=f"{first.get('title', first_name)} {next_id}", myUnlockType=2,
                    unlockCost=0, unlockAtStart=True)
        levels[f"{first_name}Copy{next_id}"] = copy
        next_id += 1
    folder = os.path.join(out, "Resources", "Config")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "SceneCfg.json"), "w") as f:
        json.dump(levels, f, separators=(",", ":"))
    print(f"{out}: {len(levels)} levels")


if __name__ == "__main__":
    main()
