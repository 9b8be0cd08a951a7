#!/usr/bin/env python3
"""A straightforward peer of regprune's rewriting, for comparison only.

peer_regprune.py INPUT OUTPUT RULES.json, where RULES.json is a list of
{"expstr": ..., "group_remove": [...]}. Same algorithm, Python's re on bytes,
each expression compiled once.
"""
import json
import re
import sys


def remove_group_bytes(span, removal):
    if removal.groups == 0:
        return span
    out, last, at, previous_end = [], 0, 0, None
    while at <= len(span):
        m = removal.search(span, at)
        if m is None:
            break
        skipped = False
        if m.start() == m.end() == at:
            skipped = m.start() == previous_end
            at += 1
        else:
            at = m.end()
        previous_end = m.end()
        if skipped:
            continue
        for g in range(1, removal.groups + 1):
            if m.start(g) < 0:
                continue
            if m.start(g) > last:
                out.append(span[last:m.start(g)])
            last = max(last, m.end(g))
    out.append(span[last:])
    return b"".join(out)


def selection_pass(text, selecting, removal):
    out, last_end, search_at = [], 0, 0
    while search_at <= len(text):
        m = selecting.search(text, search_at)
        if m is None:
            break
        out.append(text[last_end:m.start()])
        if m.end() > last_end or m.start() == 0:
            out.append(remove_group_bytes(text[m.start():m.end()], removal))
        last_end = m.end()
        search_at = search_at + 1 if search_at + 1 > m.end() else m.end()
    out.append(text[last_end:])
    return b"".join(out)


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read()
    with open(sys.argv[3]) as f:
        rules = json.load(f)
    for rule in rules:
        selecting = re.compile(rule["expstr"].encode())
        for source in rule["group_remove"]:
            text = selection_pass(text, selecting, re.compile(source.encode()))
    with open(sys.argv[2], "wb") as f:
        f.write(text)


if __name__ == "__main__":
    main()
