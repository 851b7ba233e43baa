#!/usr/bin/python3
"""Derives the statistics' six word lists from the dictionary of Debian's python3-jieba (its words,
their frequencies in its corpus and their part-of-speech tags):

  make_lexicon.py JIEBA_DIR OUT_DIR

writes, one entry per line:
  char_levels.txt   character TAB level: the 3,400 most frequent ideographs, the frequency of a
                    character being the summed frequency of the words that hold it; the first
                    2,000 level 1, the next 900 level 2, the next 500 level 4.
  word_levels.txt   word TAB level: the 9,600 most frequent general words (below); the first 3,450
                    level 1, the next 3,200 level 2, the next 2,950 level 4.
  common_words.txt  the 33,000 most frequent general words.
  rare_words.txt    general words at the dictionary's two lowest frequencies (2 and 3), the
                    numerals and measure words left out.
  idioms.txt        the words the dictionary tags as idioms (i).
  fresh_words.txt   four-character idioms and fixed expressions (i, l) of middling frequency
                    (10 to 20): neither worn nor obscure.
General words are words of ideographs only (U+4E00 to U+9FFF) that are not names of people,
places or organisations and not other proper nouns (tags nr, nrt, nrfg, ns, nt, nz). Equal
frequencies are ordered by the words' code points, so the lists never depend on the dictionary's
line order.
"""
import os
import sys

PROPER = {"nr", "nrt", "nrfg", "ns", "nt", "nz"}
CHAR_BANDS = [(2000, 1), (900, 2), (500, 4)]
WORD_BANDS = [(3450, 1), (3200, 2), (2950, 4)]
COMMON = 33000


def ideographs(word):
    return all("\u4e00" <= c <= "\u9fff" for c in word)


def banded(ranked, bands):
    out, at = [], 0
    for size, level in bands:
        out.extend("%s\t%d" % (key, level) for key in ranked[at:at + size])
        at += size
    return out


def main(jieba_dir, out_dir):
    entries = {}
    with open(os.path.join(jieba_dir, "dict.txt"), encoding="utf-8") as f:
        for line in f:
            word, freq, tag = line.split()
            entries[word] = (int(freq), tag)

    char_freq = {}
    for word, (freq, _) in entries.items():
        for c in word:
            if "\u4e00" <= c <= "\u9fff":
                char_freq[c] = char_freq.get(c, 0) + freq
    chars = sorted(char_freq, key=lambda c: (-char_freq[c], c))

    general = [(freq, word, tag) for word, (freq, tag) in entries.items()
               if ideographs(word) and tag not in PROPER]
    by_freq = [word for _, word, _ in sorted(general, key=lambda e: (-e[0], e[1]))]
    common = set(by_freq[:COMMON])
    lists = {
        "char_levels.txt": banded(chars, CHAR_BANDS),
        "word_levels.txt": banded([w for w in by_freq if len(w) <= 7], WORD_BANDS),
        "common_words.txt": sorted(common),
        "rare_words.txt": sorted(word for freq, word, tag in general
                                 if freq <= 3 and tag not in ("m", "mq", "q") and word not in common),
        "idioms.txt": sorted(word for word, (_, tag) in entries.items() if tag == "i"),
        "fresh_words.txt": sorted(word for freq, word, tag in general
                                  if len(word) == 4 and tag in ("i", "l") and 10 <= freq <= 20
                                  and word not in common),
    }
    os.makedirs(out_dir, exist_ok=True)
    for name, lines in lists.items():
        path = os.path.join(out_dir, name)
        with open(path + ".partial", "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
        os.replace(path + ".partial", path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
