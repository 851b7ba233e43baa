#!/usr/bin/python3
"""The Python reference of the segmentation benchmark: tags every line of IN with jieba.posseg
(hidden-Markov guessing on) and writes one "word<TAB>tag" line per word to OUT.

  segment_jieba.py IN OUT
"""
import logging
import sys

import jieba
import jieba.posseg


def main(in_path, out_path):
    jieba.setLogLevel(logging.WARNING)
    with open(in_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    with open(out_path, "w", encoding="utf-8") as out:
        for line in lines:
            out.write("".join("%s\t%s\n" % (w, t) for w, t in jieba.posseg.cut(line)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
