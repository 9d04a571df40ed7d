#!/usr/bin/env python3
"""Reads HTML pages with Python's own parser and compares what a reader of
each page sees with what its document holds: the text (blanks folded,
no-break spaces as blanks, head, style and script left out), the link targets
and the picture sources, in document order. Prints "ok" or the differences."""
import html.parser
import re
import sys


class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.links = []
        self.images = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("title", "style", "script", "head"):
            self.skip += 1
        elif tag == "a" and a.get("href") is not None:
            self.links.append(a["href"])
        elif tag == "img":
            self.images.append(a.get("src", ""))
        if tag in ("p", "br", "li", "td", "tr", "hr", "div", "table"):
            self.text.append(" ")

    def handle_endtag(self, tag):
        if tag in ("title", "style", "script", "head") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.text.append(data)


def read(name):
    data = open(name, "rb").read()
    charset = "utf-8" if re.search(rb"charset=[\"']?utf-8", data.lower()) else "cp1252"
    r = Reader()
    r.feed(data.decode(charset, errors="replace"))
    r.close()
    return fold("".join(r.text)), r.links, r.images


def fold(text):
    return " ".join(text.replace("\u00a0", " ").split())


# Arguments in pairs: a page and what it should hold (UTF-8 lines: "T " and
# the text, then "L " and each link target, "I " and each picture source; "X " and
# "text", "links" or "images" leaves that part unchecked).
bad = 0
args = sys.argv[1:]
for page, expected in zip(args[0::2], args[1::2]):
    text, links, images = read(page)
    want_text, want_links, want_images, skip = "", [], [], set()
    for line in open(expected, encoding="utf-8").read().split("\n"):
        if line.startswith("T "):
            want_text = fold(line[2:])
        elif line.startswith("L "):
            want_links.append(line[2:])
        elif line.startswith("I "):
            want_images.append(line[2:])
        elif line.startswith("X "):
            skip.add(line[2:])
    for what, got, want in (("text", text, want_text), ("links", links, want_links),
                            ("images", images, want_images)):
        if got != want and what not in skip:
            bad += 1
            print("%s: %s differs:\n  page:     %r\n  document: %r" % (page, what, got, want))
print("ok" if not bad else "%d differences" % bad)
