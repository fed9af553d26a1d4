#!/usr/bin/env python3
"""The plainest written form of hypotheses: the same words, as if each
recording were one sentence.

Usage: plainest.py HYPOTHESES > PLAINEST

Reads "words words ... (id)" lines (the CMU Sphinx style wer.py reads) and
writes each again with its case and punctuation taken away and the least put
back that makes it a written sentence: every word lower case except "I" and
its contractions (I'm, I'll, I've, I'd), the first word capitalised, one
full stop at the end. The words are those wer.py scores without --written
(a hyphen and an apostrophe inside a word stay), so the plainest form's
plain word error rate is the hypotheses' own, and its written one is what
the words would cost written with no formatting rule at all.
"""
import sys

from wer import TAG, tokens

PRONOUN = {"i", "i'm", "i'll", "i've", "i'd"}


def plain_word(word):
    # wer.py splits at a hyphen; each part is stripped as it strips a word,
    # and the hyphen is put back so that the text still reads as written.
    parts = [part for piece in word.split("-") for part in tokens(piece, False)]
    return "-".join(parts)


def plainest(text):
    words = [w for w in map(plain_word, text.replace("\u2014", " ").split()) if w]
    words = [w[0].upper() + w[1:] if w in PRONOUN else w for w in words]
    if not words:
        return ""
    words[0] = words[0][0].upper() + words[0][1:]
    return " ".join(words) + "."


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as lines:
        for line in lines:
            match = TAG.search(line)
            if not match:
                continue
            text = plainest(line[: match.start()])
            print(f"{text} ({match.group(1)})" if text else f"({match.group(1)})")


if __name__ == "__main__":
    main()
