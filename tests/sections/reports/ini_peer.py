#!/usr/bin/python3
# An independent reader and writer of INI files for the report-settings
# tests: Python's configparser with interpolation off and names kept as
# written.
#   ini_peer.py dump FILE         prints "section<TAB>key<TAB>value" lines
#   ini_peer.py write FILE INPUT  writes the "section<TAB>key<TAB>value" lines
#                                 of INPUT as FILE
import configparser
import sys


def parser():
    result = configparser.ConfigParser(interpolation=None, delimiters=("=",), strict=True)
    result.optionxform = str
    return result


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    mode, path = sys.argv[1], sys.argv[2]
    ini = parser()
    if mode == "dump":
        with open(path, encoding="utf-8") as f:
            ini.read_file(f)
        for section in ini.sections():
            for key, value in ini.items(section):
                print(f"{section}\t{key}\t{value}")
    elif mode == "write":
        with open(sys.argv[3], encoding="utf-8") as f:
            for line in f.read().splitlines():
                section, key, value = line.split("\t")
                if not ini.has_section(section):
                    ini.add_section(section)
                ini.set(section, key, value)
        with open(path, "w", encoding="utf-8") as f:
            ini.write(f)
    else:
        sys.exit("unknown mode " + mode)


main()
