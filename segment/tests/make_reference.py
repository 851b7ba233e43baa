#!/usr/bin/python3
"""Writes segment/tests/reference.jsonl: what Debian's python3-jieba makes of a table of texts, the
reference the segmenter's tests compare with. Run once with Debian's interpreter (it has jieba):

  /usr/bin/python3 segment/tests/make_reference.py > segment/tests/reference.jsonl

Each line: {"text": ..., "tag": [[word, tag], ...], "tokenize": [[word, start, end], ...]}, from
jieba.posseg.cut(text) and jieba.tokenize(text) (default mode), hidden-Markov guessing on.
The table is the hand-written texts below, then texts drawn at random (fixed seed) from the
dictionary's words, ideographs inside and outside its range, Latin letters, digits, symbols and
white space, so the rare paths get exercised too.
"""
import json
import logging
import os
import random
import sys

import jieba
import jieba.posseg

TEXTS = [
    "",
    "我来到北京清华大学写小说",
    "他来到了网易杭研大厦",
    "王军虎去广州了",
    "小明硕士毕业于中国科学院计算所，后在日本京都大学深造",
    "今天下雨。明天晴。",
    "圆周率是3.14。见图1.后文",
    "好！！真的吗？！然后……。",
    "“走吧。”他说。",
    "……开始了。",
    "——！",
    "2024年GPT-4的准确率提高了12.5%，iPhone 15售价5999元",
    "C++和C#都是编程语言，AT&T是一家公司，a_b+c",
    "你好，world 123！",
    "甲\n乙\n\n丙\r\n\r\n丁\r戊",
    "他不来。我没有去。好的。",
    "我们，你们、他们；都来了。",
    "中国人爱我的月亮，女儿〇",
    "一丘之貉，无时无刻，不明不白，一不做，二不休",
    "苹果和蘋果，Apple和apple",
    "１２个全角数字，½和©，还有😀表情",
    "B超检查显示正常",
    "工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作",
    "结婚的和尚未结婚的都来了",
    "李小福是创新办主任也是云计算方面的专家",
    "㐀㐁𠀀𠀁鿕鿖鿿",
    "α-β γ_δ ..3.14.15 1.2.3 v1.2.3 4%% -5 +6 #7 &8",
    "abc123def 456ghi.789 xyz. .5 5. 3..4",
    "\t \u3000\u00a0\u2028\u001c\u0085混合空白\u200b零宽",
    "在南京市长江大桥上，研究生命的起源",
    "这个把手该换了，我不喜欢日本和服",
    "Python和Ｐｙｔｈｏｎ是同一种语言吗",
    "１９９８年，第３届，No.1",
    "我爱自然语言处理，自然语言处理爱我",
    "请把这份文件交给张三丰和李四光",
    "欧阳修、司马光与诸葛亮齐名？",
]


def draw(rng, words, weights):
    pieces = []
    for _ in range(rng.randint(1, 14)):
        kind = rng.random()
        if kind < 0.45:
            pieces.append(rng.choices(words, weights)[0])
        elif kind < 0.65:
            pieces.append(rng.choice(words))
        elif kind < 0.8:
            pieces.append("".join(chr(rng.randint(0x4E00, 0x9FD5)) for _ in range(rng.randint(1, 4))))
        elif kind < 0.87:
            pieces.append("".join(rng.choice("abcXYZ0123456789.+-#&_%") for _ in range(rng.randint(1, 6))))
        elif kind < 0.95:
            pieces.append(rng.choice("，。！？、；：“”‘’（）《》…—,.!?;: \t\n\r\n\u3000"))
        else:
            pieces.append(rng.choice(["\U00020000", "\u9FD6", "\u3400", "😀", "½", "é", "\ufffd"]))
    return "".join(pieces)


def main():
    jieba.setLogLevel(logging.WARNING)
    jieba.initialize()
    words, weights = [], []
    with open(os.path.join(os.path.dirname(jieba.__file__), "dict.txt"), encoding="utf-8") as f:
        for line in f:
            word, freq, _ = line.split(" ")
            words.append(word)
            weights.append(int(freq))
    rng = random.Random(20240611)
    texts = TEXTS + [draw(rng, words, weights) for _ in range(600)]
    out = sys.stdout
    for text in texts:
        record = {
            "text": text,
            "tag": [[w, t] for w, t in jieba.posseg.cut(text)],
            "tokenize": [[w, s, e] for w, s, e in jieba.tokenize(text)],
        }
        out.write(json.dumps(record, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
