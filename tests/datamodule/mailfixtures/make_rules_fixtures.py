#!/usr/bin/env python3
"""Writes the mail-rule fixtures into the folder given: condition records and
rules files in the stored layout, built with struct alone (so that the
reader is checked against an independent writer).

condition (160 bytes): 0 reserved, 4 field, 8 reserved, 12 operator,
16..27 reserved, 28 value length, 29..156 value, 157..159 padding.
rules file: a 30-byte header, then per rule a 128-byte record, the length
of its conditions (int32) and the conditions.
"""
import os
import struct
import sys

HEADER = b"Plix - vxorgan 2.0 messrules  "
assert len(HEADER) == 30


def condition(field, operator, value):
    data = value.encode("utf-8")
    return struct.pack("<iiii12sB128s3x", 0, field, 0, operator, b"", len(data), data)


def rule(rule_id, active, name, match_any, put_in_folder, target, flag_id, colour, show_in_alert):
    raw = name.encode("latin-1")
    record = struct.pack(
        "<i?3xiB64s3xiiB3xiB3xiB3xiB?2xi8x",
        rule_id, active, 7, len(raw), raw[:64], 3, match_any, put_in_folder, target,
        False, 0, flag_id >= 0, flag_id, False, show_in_alert, colour)
    assert len(record) == 128, len(record)
    return record


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    conditions = {
        "subject_contains_invoice": condition(3, 0, "invoice"),
        "subject_equals_invoice": condition(3, 2, "invoice"),
        "body_contains_empty": condition(4, 0, ""),
        "body_not_contains_empty": condition(4, 1, ""),
        # A (subject contains "zzz") is false, B (sender contains "alice") true.
        "a_false_b_true": condition(3, 0, "zzz") + condition(0, 0, "alice"),
        # The record cut after its value: the rest reads as zeros.
        "cut_record": condition(3, 0, "invoice")[:100],
        "unknown_field": condition(9, 0, "x"),
        "unknown_operator": condition(3, 7, "invoice"),
        "account_host_is": condition(7, 2, "pop.example.test"),
        "umlaut_subject": condition(3, 0, "\u00fcber"),
    }
    for name, data in conditions.items():
        write(folder, name + ".cond", data)
    two = (HEADER
           + rule(11, True, "N" * 70, 0, True, 0, 3, 255, True)
           + struct.pack("<i", 160) + condition(3, 0, "invoice")
           + rule(12, False, "Second", 1, False, 0, -1, 0, False)
           + struct.pack("<i", 320) + condition(0, 0, "alice") + condition(1, 3, "bob"))
    write(folder, "two_rules.vxb", two)
    # The header with one closing blank, not two.
    write(folder, "one_blank.vxb", HEADER[:29] + two[30:])
    write(folder, "short.vxb", HEADER[:20])
    write(folder, "cut_inside.vxb", two[: 30 + 128 + 4 + 80])


if __name__ == "__main__":
    main()
