#!/usr/bin/python3
# Independent answers for the report run tests, from Python's own library:
#   report_peer.py week DATE...       prints "DATE<TAB>MONDAY<TAB>SUNDAY" of
#                                     each ISO week (datetime.isocalendar)
#   report_peer.py pack FIELDS...     prints the hexadecimal bytes of each
#                                     recurrence pattern, FIELDS being
#                                     "limit,day,daykind,weekdays,interval,kind"
#   report_peer.py csv FILE SEP       prints each row of the delimited file
#                                     as its field count, ":", and the
#                                     fields' UTF-8 bytes in hexadecimal
#                                     separated by tabs
import csv
import datetime
import struct
import sys


def week(dates):
    for text in dates:
        day = datetime.date.fromisoformat(text)
        year, number, _ = day.isocalendar()
        monday = datetime.date.fromisocalendar(year, number, 1)
        sunday = datetime.date.fromisocalendar(year, number, 7)
        print(f"{text}\t{monday.isoformat()}\t{sunday.isoformat()}")


def pack(patterns):
    for text in patterns:
        limit, day, day_kind, weekdays, interval, kind = (int(part) for part in text.split(","))
        # OccurrenceLimit, DayIndex, DayKind, RangeEnd, WeekdaySet, Interval,
        # RecurKind, PatternStart, YearInterval, a zero byte, ReminderDay.
        data = struct.pack("<iiBdBiBdiBi", limit, day, day_kind, -1.0, weekdays, interval, kind, 44260.0, 1, 0, 0)
        assert len(data) == 40
        print(data.hex())


def rows(path, separator):
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.reader(f, delimiter="\t" if separator == "tab" else separator):
            print(f"{len(row)}:" + "\t".join(field.encode("utf-8").hex() for field in row))


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    mode = sys.argv[1]
    if mode == "week":
        week(sys.argv[2:])
    elif mode == "pack":
        pack(sys.argv[2:])
    elif mode == "csv":
        rows(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode " + mode)


main()
