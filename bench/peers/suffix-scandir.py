#!/usr/bin/env python3
"""Peer for the suffix job: walks the tree breadth first with os.scandir and gives every file
"_x" before its extension with os.rename.  usage: suffix-scandir.py FOLDER"""
import collections
import os
import sys


def suffixed(name):
    dot = name.rfind(b".")
    if dot <= 0 or dot == len(name) - 1:
        return None
    return name[:dot] + b"_x" + name[dot:]


def main():
    queue = collections.deque([os.fsencode(sys.argv[1])])
    while queue:
        folder = queue.popleft()
        with os.scandir(folder) as listing:
            entries = list(listing)
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                queue.append(entry.path)
                continue
            new_name = suffixed(entry.name)
            if new_name is not None:
                os.rename(entry.path, os.path.join(folder, new_name))


main()
