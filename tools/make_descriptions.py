#!/usr/bin/env python3
"""Writes the shipped drive descriptions into runtime/data.

Usage: tools/make_descriptions.py [data folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desc_kss  # noqa: E402
import desc_kvd  # noqa: E402
import desc_kvf  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    datadir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "runtime", "data")
    desc_kvf.write(datadir)
    desc_kvd.write(datadir)
    desc_kss.write(datadir)


if __name__ == "__main__":
    main()
