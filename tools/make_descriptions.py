#!/usr/bin/env python3
"""Writes the shipped drive descriptions into runtime/data.

Usage: tools/make_descriptions.py [--cli PATH] [data folder]

The types listed in PACKED ship as packed .jam files. With --cli (the path of
a built korvatune-cli) they are packed with its "pack" command and their
plain .param text is removed, which is the state the repository keeps; without
it they are left as plain .param files, which the program prefers over .jam,
for reading and checking. "korvatune-cli unpack" gives the text back.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desc_kss  # noqa: E402
import desc_kvd  # noqa: E402
import desc_kvf  # noqa: E402

PACKED = ["KSS-400"]


def main():
    args = sys.argv[1:]
    cli = None
    if "--cli" in args:
        i = args.index("--cli")
        cli = args[i + 1]
        del args[i:i + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    datadir = args[0] if args else os.path.join(here, "..", "runtime", "data")
    desc_kvf.write(datadir)
    desc_kvd.write(datadir)
    desc_kss.write(datadir)
    if cli:
        for name in PACKED:
            plain = os.path.join(datadir, name + ".param")
            subprocess.check_call([cli, "pack", plain, os.path.join(datadir, name + ".jam")])
            os.remove(plain)


if __name__ == "__main__":
    main()
