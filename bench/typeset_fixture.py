#!/usr/bin/env python3
"""Writes the bench projects of the typeset benchmark into a folder.

Usage: typeset_fixture.py card <folder> <characters> [seed]   a project with one Typst card of about
                                                             that many characters (default seed 7)
       typeset_fixture.py guide <folder>                     the guide project, its texts read from
                                                             desktop/demos/guide.cpp
"""
import os
import random
import re
import sys

POOL = ("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可也你说年"
        "着过家十那后能下而没自现山水风雨日月春秋花草书写字句文章诗意心思路远近看听走")
PUNCT = "，，，。。、；？！"


def typst_card(chars, seed):
    rng = random.Random(seed)
    out, count, section = [], 0, 0
    while count < chars:
        if count >= section * 1000:
            section += 1
            out.append(f"\n= 第{section}节\n\n")
            count += 3
        para = []
        for _ in range(rng.randint(60, 140)):
            para.append(rng.choice(POOL))
            if rng.random() < 0.08:
                para.append(rng.choice(PUNCT))
        para.append("。")
        if rng.random() < 0.2:
            para.append(' #link("https://example.com")[链接]')
        text = "".join(para)
        if rng.random() < 0.3:
            text = "*" + text[:6] + "*" + text[6:]
        out.append(text + "\n\n")
        count += len(para)
    return "".join(out)


def cards_of(body):
    """The cards of one chapter's array: each is a run of adjacent C string literals, and a comma
    after a literal ends the card."""
    cards, parts = [], []
    for literal, comma in re.findall(r'"((?:[^"\\]|\\.)*)"\s*(,?)', body):
        parts.append(re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), literal))
        if comma:
            cards.append("".join(parts))
            parts = []
    if parts:
        cards.append("".join(parts))
    return cards


def guide(folder):
    here = os.path.dirname(os.path.abspath(__file__))
    source = open(os.path.join(here, "..", "desktop", "demos", "guide.cpp"), encoding="utf-8").read()
    chapters = {name: cards_of(body)
                for name, body in re.findall(r"constexpr std::array<std::string_view, \d+> (kChapter\d)\{(.*?)\n\};", source, re.S)}
    if not chapters or not all(chapters.values()):
        sys.exit("typeset_fixture: no guide cards found in desktop/demos/guide.cpp")
    for title, name in re.findall(r'\{"([^"]+)", (kChapter\d)\}', source):
        os.makedirs(os.path.join(folder, title))
        for text in chapters[name]:
            head, _, body = text.partition("\n\n")
            with open(os.path.join(folder, title, head.strip().replace("/", "_") + ".md"), "w", encoding="utf-8") as f:
                f.write(body.lstrip("\n"))


if __name__ == "__main__":
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "card":
        seed = int(sys.argv[4]) if len(sys.argv) > 4 else 7
        with open(os.path.join(folder, "card.typ"), "w", encoding="utf-8") as f:
            f.write(typst_card(int(sys.argv[3]), seed))
    else:
        guide(folder)
