#!/usr/bin/env python3
"""Prints the outline of a mail message file as Python's email package reads
it, for the message editor's tests to compare:

  TOP <the Content-Type header as written, unfolded>
  HDR <name>: <value>        for X-Mailer, X-Priority, Priority, Importance
  SUBJECT <the decoded subject>
  RAWSUBJECT <the Subject header as written>
  ADDR <header>: <address>, <address>   for From, To, Cc, Bcc, Reply-To
  PART <depth> <content type> [charset=..] [cid=..] [disp=..] [file=..]
  CIDS ok|missing            every src="cid:..." of the HTML has a part
  BODY <hex of the first non-multipart part's payload bytes>
"""
import binascii
import email
import email.policy
import email.utils
import re
import sys


def main(path):
    with open(path, 'rb') as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    out = []
    ctype = msg.get('Content-Type', '')
    out.append('TOP ' + re.sub(r'\r?\n', '', ctype))
    for name in ('X-Mailer', 'X-Priority', 'Priority', 'Importance'):
        if msg.get(name) is not None:
            out.append('HDR %s: %s' % (name, msg.get(name)))
    subject = msg.get('Subject', '')
    out.append('RAWSUBJECT ' + re.sub(r'\r?\n', '', subject))
    decoded = ''
    for text, charset in email.header.decode_header(subject):
        decoded += text.decode(charset or 'ascii') if isinstance(text, bytes) else text
    out.append('SUBJECT ' + decoded)
    for name in ('From', 'To', 'Cc', 'Bcc', 'Reply-To'):
        values = msg.get_all(name)
        if values:
            addresses = [a for _, a in email.utils.getaddresses(values)]
            out.append('ADDR %s: %s' % (name, ', '.join(addresses)))
    cids = set()
    html = ''
    first = None

    def walk(part, depth):
        nonlocal html, first
        line = 'PART %d %s' % (depth, part.get_content_type())
        if part.get_param('charset') is not None:
            line += ' charset=' + part.get_param('charset')
        if part.get('Content-ID') is not None:
            cids.add(part.get('Content-ID').strip().strip('<>'))
            line += ' cid=' + part.get('Content-ID').strip()
        if part.get('Content-Disposition') is not None:
            line += ' disp=' + part.get('Content-Disposition').split(';')[0].strip()
        if part.get_filename() is not None:
            line += ' file=' + part.get_filename()
        out.append(line)
        if part.is_multipart():
            for sub in part.get_payload():
                walk(sub, depth + 1)
        else:
            if first is None:
                first = part.get_payload(decode=True) or b''
            if part.get_content_type() == 'text/html':
                html += (part.get_payload(decode=True) or b'').decode('utf-8', 'replace')

    walk(msg, 0)
    refs = re.findall(r'src="cid:([^"]+)"', html)
    out.append('CIDS ' + ('ok' if all(r in cids for r in refs) and len(refs) == len(cids) else 'missing'))
    out.append('BODY ' + binascii.hexlify(first or b'').decode())
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
