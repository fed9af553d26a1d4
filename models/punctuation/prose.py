#!/usr/bin/env python3
"""Punctuated English prose as the punctuation model's training text.

Usage: prose.py handbook|fortunes > tokens.txt

Writes one paragraph a line, as the tokens the tool's formatter scores at
run time: the default engine's words (lower case, letters and inner
apostrophes, "don't") and the marks "." "," "?" as tokens of their own.
"!" counts as "." and ";" ":" as ",", since the formatter writes only the
three. A number is "<unk>": the engine writes numbers as words, so digits
say nothing about how spoken numbers are punctuated. Only paragraphs that
end a sentence and hold six tokens or more are kept: headings, commands
and one-line jokes teach nothing about where sentences end inside speech.

Sources (their Debian packages, pinned by make_model.sh):
  handbook  the English HTML of debian-handbook, its <div class="para">
            blocks (program listings and tables left out);
  fortunes  the fortunes package's cookies, their attribution lines
            ("-- Author") left out.
"""
import glob
import html.parser
import re
import sys

HANDBOOK = "/usr/share/doc/debian-handbook/html/en-US"
FORTUNES = "/usr/share/games/fortunes"

# Written with a stop that ends no sentence; the engine says them as words.
ABBREVIATIONS = {"mr": "mr", "mrs": "mrs", "ms": "ms", "dr": "dr", "st": "saint",
                 "vs": "versus", "etc": "etcetera"}
MARKS = {".": ".", "!": ".", "?": "?", ",": ",", ";": ",", ":": ","}
TOKEN = re.compile(r"[A-Za-z]+(?:'[A-Za-z]+)*|\d[\d.,]*\d|\d|[.!?,;:]|\S")


def tokens(text):
    text = text.replace("\u2019", "'").replace("\u2018", "'")
    # e.g. and i.e. are read out as their meaning; their stops are not ends.
    text = re.sub(r"\b(e\.g|i\.e)\.", " ", text, flags=re.I)
    # A stop inside a name ("debian.org", "1.5") is not a mark either.
    text = re.sub(r"(?<=\w)\.(?=\w)", " ", text)
    out = []
    words = list(TOKEN.finditer(text))
    for index, match in enumerate(words):
        token = match.group(0)
        if token in MARKS:
            mark = MARKS[token]
            if not out or out[-1] in ("<s>",):
                continue
            if out[-1] in (".", ",", "?"):
                # "?!" or ".," : the stronger mark wins.
                if out[-1] == ",":
                    out[-1] = mark
                continue
            if mark == "." and out[-1] in ABBREVIATIONS:
                continue
            out.append(mark)
        elif token[0].isdigit():
            out.append("<unk>")
        elif token[0].isalpha():
            word = token.lower()
            out.append(ABBREVIATIONS.get(word, word) if word in ("st", "vs", "etc") else word)
        # anything else (quotes, brackets, dashes, symbols) is not spoken
    return out


class Paragraphs(html.parser.HTMLParser):
    """The text of each <div class="para"> block, listings and tables left out."""

    SKIPPED = ("pre", "script", "style", "table")

    def __init__(self):
        super().__init__()
        self.paragraphs, self.buffer, self.depth, self.skip = [], None, 0, 0

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skip += 1
        if tag == "div":
            if self.buffer is not None:
                self.depth += 1
            elif dict(attrs).get("class") == "para":
                self.buffer, self.depth = [], 1

    def handle_endtag(self, tag):
        if tag in self.SKIPPED:
            self.skip = max(0, self.skip - 1)
        if tag == "div" and self.buffer is not None:
            self.depth -= 1
            if self.depth == 0:
                self.paragraphs.append(" ".join(self.buffer))
                self.buffer = None

    def handle_data(self, data):
        if self.buffer is not None and not self.skip:
            self.buffer.append(data)


def handbook():
    for path in sorted(glob.glob(f"{HANDBOOK}/*.html")):
        parser = Paragraphs()
        with open(path, encoding="utf-8") as page:
            parser.feed(page.read())
        yield from parser.paragraphs


def fortunes():
    for path in sorted(glob.glob(f"{FORTUNES}/*")):
        if path.endswith((".dat", ".u8")) or "." in path.rsplit("/", 1)[-1]:
            continue
        with open(path, encoding="latin-1") as cookies:
            for cookie in cookies.read().split("\n%\n"):
                yield re.split(r"\n\s*--", cookie)[0]


def main():
    source = {"handbook": handbook, "fortunes": fortunes}[sys.argv[1]]
    for paragraph in source():
        line = tokens(paragraph)
        if len(line) >= 6 and line[-1] in (".", "?"):
            print(" ".join(line))


if __name__ == "__main__":
    main()
