#!/usr/bin/python3
"""Writes generated Chinese prose for the segmentation benchmark:

  segment_text.py BYTES OUT

Sentences of words drawn from python3-jieba's dictionary by their frequency (so common words come
as often as they do in its corpus), with made-up personal names (about one word in twenty, which
only the hidden-Markov models can find), numbers and a few Latin words, clause and sentence
marks, and paragraphs of one line each separated by blank lines. A fixed seed gives the same text.
"""
import os
import random
import sys

import jieba

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董"
GIVEN = "明华建国志强伟芳娜秀英敏静丽军杰涛超勇艳磊洋平刚桂兰霞鹏辉玲燕飞红"
LATIN = ["AI", "GPU", "Linux", "iPhone", "Python", "App", "CEO", "USB", "Wi-Fi", "PDF"]


def main(size, out_path):
    words, weights = [], []
    with open(os.path.join(os.path.dirname(jieba.__file__), "dict.txt"), encoding="utf-8") as f:
        for line in f:
            word, freq, _ = line.split(" ")
            if all("\u4e00" <= c <= "\u9fa5" for c in word):
                words.append(word)
                weights.append(int(freq))
    rng = random.Random(7)
    pool = rng.choices(words, weights, k=200000)
    out, total = [], 0
    while total < size:
        paragraph = []
        for _ in range(rng.randint(2, 6)):
            sentence = []
            for i in range(rng.randint(6, 22)):
                r = rng.random()
                if r < 0.05:
                    sentence.append(rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randint(1, 2))))
                elif r < 0.07:
                    sentence.append(str(rng.randint(1, 2050)) + rng.choice("年个元次"))
                elif r < 0.08:
                    sentence.append(rng.choice(LATIN))
                else:
                    sentence.append(rng.choice(pool))
                if i > 2 and rng.random() < 0.12:
                    sentence.append(rng.choice("，，，、；"))
            sentence.append(rng.choice("。。。。。。。！？"))
            paragraph.append("".join(sentence))
        text = "".join(paragraph) + "\n\n"
        out.append(text)
        total += len(text.encode("utf-8"))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(int(sys.argv[1]), sys.argv[2])
