#!/usr/bin/python3
"""Turns the dictionary and the two hidden-Markov models of Debian's python3-jieba into the packed
model the segmenter loads (segment/model.h describes the layout the loader expects).

  convert_model.py JIEBA_DIR OUT

JIEBA_DIR is the folder of the jieba package (dict.txt, finalseg/, posseg/). The model tables are
read from their .py forms with ast.literal_eval, never unpickled. Every number is written exactly
as Python holds it, so the C++ route and Viterbi searches compare the very same doubles.
"""
import ast
import math
import os
import struct
import sys

MIN_FLOAT = -3.14e100


def read_literal(path):
    text = open(path, encoding="utf-8").read()
    return ast.literal_eval(text[text.index("P=") + 2:])


class Out:
    def __init__(self):
        self.parts = [b"TSMSEG01"]

    def array(self, fmt, values):
        values = list(values)
        self.parts.append(struct.pack("<Q", len(values)))
        data = struct.pack("<%d%s" % (len(values), fmt), *values)
        self.parts.append(data + b"\0" * (-len(data) % 8))

    def bytes(self):
        return b"".join(self.parts)


def main(jieba_dir, out_path):
    # The dictionary: later lines replace the frequency and tag of an earlier one, and every line's
    # frequency counts towards the total, as the Python segmenter reads it.
    freq, tag_of, total = {}, {}, 0
    with open(os.path.join(jieba_dir, "dict.txt"), "rb") as f:
        for line in f:
            line = line.strip().decode("utf-8")
            if not line:
                continue
            word, count, tag = line.split(" ")
            if int(count) <= 0:
                sys.exit("convert_model: a dictionary word without frequency")
            freq[word] = int(count)
            tag_of[word] = tag
            total += int(count)
    log_total = math.log(total)

    start_p = read_literal(os.path.join(jieba_dir, "posseg", "prob_start.py"))
    trans_p = read_literal(os.path.join(jieba_dir, "posseg", "prob_trans.py"))
    emit_p = read_literal(os.path.join(jieba_dir, "posseg", "prob_emit.py"))
    char_states = read_literal(os.path.join(jieba_dir, "posseg", "char_state_tab.py"))
    f_start = read_literal(os.path.join(jieba_dir, "finalseg", "prob_start.py"))
    f_trans = read_literal(os.path.join(jieba_dir, "finalseg", "prob_trans.py"))
    f_emit = read_literal(os.path.join(jieba_dir, "finalseg", "prob_emit.py"))

    # States sorted as Python orders the tuples, so "the larger state wins a tie" is "the larger id".
    states = sorted(trans_p)
    if len(states) > 256 or set(states) != set(start_p) or set(states) != set(emit_p):
        sys.exit("convert_model: the tagging model's state tables disagree")
    state_id = {s: i for i, s in enumerate(states)}
    # The search relies on these: a state without successors is never a successor, and every
    # character has a state that leads on, so the previous step never runs out of states.
    dead = {s for s in states if not trans_p[s]}
    if any(t in dead for s in states for t in trans_p[s]):
        sys.exit("convert_model: a transition leads into a state without successors")
    if any(all(s in dead for s in v) for v in char_states.values()):
        sys.exit("convert_model: a character allows only states without successors")

    # Words never overlap only while the transitions keep the B (M…) E and S order.
    follows = {"B": "ME", "M": "ME", "E": "BS", "S": "BS"}
    if any(t[0] not in follows[s[0]] for s in states for t in trans_p[s]):
        sys.exit("convert_model: a transition breaks the order of word positions")

    tags = sorted(set(tag_of.values()) | {t for _, t in states} | {"x", "m", "eng"})
    if len(tags) > 255:
        sys.exit("convert_model: too many tags")
    tag_id = {t: i for i, t in enumerate(tags)}

    # Prefix tree in breadth-first order: the children of a node are contiguous and sorted by
    # character, and node 0 is the root; each node is written as its character and its number of
    # children, from which the loader finds where each node's children begin.
    children = [{}]
    word_at = [None]
    for word in freq:
        node = 0
        for ch in word:
            if ord(ch) > 0xFFFF:
                sys.exit("convert_model: a dictionary word leaves the Basic Multilingual Plane")
            nxt = children[node].get(ch)
            if nxt is None:
                nxt = len(children)
                children[node][ch] = nxt
                children.append({})
                word_at.append(None)
            node = nxt
        word_at[node] = word
    order, label = [0], [0]
    first_child = []
    i = 0
    while i < len(order):
        node = order[i]
        first_child.append(len(order))
        for ch in sorted(children[node]):
            order.append(children[node][ch])
            label.append(ord(ch))
        i += 1
    first_child.append(len(order))

    weights = [0.0]
    weight_index = {}
    node_weight, node_tag = [], []
    for node in order:
        word = word_at[node]
        f = freq.get(word, 0) if word is not None else 0
        if f > 0:
            if f not in weight_index:
                weight_index[f] = len(weights)
                weights.append(math.log(f) - log_total)
            node_weight.append(weight_index[f])
        else:
            node_weight.append(0)
        node_tag.append(tag_id[tag_of[word]] if word is not None else 0)
    if len(weights) > 0xFFFF:
        sys.exit("convert_model: too many distinct frequencies")

    out = Out()
    out.array("B", b"\0".join(t.encode() for t in tags) + b"\0")
    out.array("d", weights)
    # A character that starts no word is a word of its own with frequency 1.
    out.array("d", [math.log(1) - log_total])
    counts = [first_child[i + 1] - first_child[i] for i in range(len(order))]
    if max(counts) > 0xFFFF:
        sys.exit("convert_model: a node has too many children")
    out.array("H", label)
    out.array("H", counts)
    out.array("H", node_weight)
    out.array("B", node_tag)

    # The word-finding model: states B, E, M, S.
    letters = "BEMS"
    out.array("d", [f_start[s] for s in letters])
    out.array("d", [f_trans[a].get(b, MIN_FLOAT) for a in letters for b in letters])
    f_chars = sorted(set().union(*(f_emit[s].keys() for s in letters)))
    out.array("I", [ord(c) for c in f_chars])
    out.array("d", [f_emit[s].get(c, MIN_FLOAT) for c in f_chars for s in letters])

    # The tagging model.
    out.array("B", [ord(s[0]) for s in states])
    out.array("B", [tag_id[s[1]] for s in states])
    out.array("d", [start_p[s] for s in states])
    out.array("d", [trans_p[a].get(b, -math.inf) for a in states for b in states])
    e_chars = sorted(set().union(*(v.keys() for v in emit_p.values())))
    by_char = {c: [] for c in e_chars}
    for s in states:
        for c, p in emit_p[s].items():
            by_char[c].append((state_id[s], p))
    offsets, e_states, e_probs = [0], [], []
    for c in e_chars:
        for sid, p in sorted(by_char[c]):
            e_states.append(sid)
            e_probs.append(p)
        offsets.append(len(e_states))
    out.array("I", [ord(c) for c in e_chars])
    out.array("I", offsets)
    out.array("B", e_states)
    out.array("d", e_probs)
    c_chars = sorted(char_states)
    offsets, c_states = [0], []
    for c in c_chars:
        c_states.extend(sorted(state_id[s] for s in set(char_states[c])))
        offsets.append(len(c_states))
    out.array("I", [ord(c) for c in c_chars])
    out.array("I", offsets)
    out.array("B", c_states)

    tmp = out_path + ".partial"
    with open(tmp, "wb") as f:
        f.write(out.bytes())
    os.replace(tmp, out_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
