#!/usr/bin/env python3
"""Reads mail files with Python's email package and prints what it finds,
one fact a line as "key<TAB>value", so that the tests can compare a written
message with what an independent reader makes of it. Values escape
backslash, CR, LF and TAB."""
import email
import email.policy
import email.utils
import re
import sys


def esc(value):
    return (str(value).replace("\\", "\\\\").replace("\r", "\\r")
            .replace("\n", "\\n").replace("\t", "\\t"))


def out(key, value):
    sys.stdout.write(key + "\t" + esc(value) + "\n")


def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "(" + ",".join(tree(p) for p in part.iter_parts()) + ")"
    return part.get_content_type()


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    out("tree", tree(msg))
    out("defects", len(msg.defects))
    for name, value in msg.items():
        out("header", name + ": " + str(value))
    for field in ("From", "To", "Cc", "Bcc", "Reply-To"):
        header = msg.get(field)
        if header is None:
            continue
        for addr in header.addresses:
            out("addr." + field, addr.display_name + "|" + addr.addr_spec)
    date = msg.get("Date")
    if date is not None:
        try:
            parsed = email.utils.parsedate_to_datetime(str(date))
            out("date", parsed.isoformat())
        except (TypeError, ValueError):
            out("date", "unparsable")
    content_ids = set()
    html_cids = []
    leaves = [p for p in msg.walk() if not p.is_multipart()]
    for n, part in enumerate(leaves):
        key = "part." + str(n) + "."
        out(key + "type", part.get_content_type())
        charset = part.get_param("charset")
        if charset is not None:
            out(key + "charset", charset)
        if part.get_filename() is not None:
            out(key + "filename", part.get_filename())
        if part.get("Content-ID") is not None:
            cid = str(part.get("Content-ID")).strip()
            out(key + "cid", cid)
            content_ids.add(cid.strip("<>"))
        if part.get_content_disposition() is not None:
            out(key + "disposition", part.get_content_disposition())
        payload = part.get_payload(decode=True) or b""
        out(key + "hex", payload.hex())
        if part.get_content_maintype() == "text":
            text = part.get_content().replace("\r\n", "\n")
            out(key + "text", text)
            if part.get_content_type() == "text/html":
                html_cids += re.findall(r'cid:([^"\'>\s]+)', text)
    for cid in html_cids:
        out("cid", ("ok " if cid in content_ids else "missing ") + cid)


# Each file's facts follow a line "file<TAB>path".
for path in sys.argv[1:]:
    out("file", path)
    read(path)
