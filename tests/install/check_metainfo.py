#!/usr/bin/env python3
"""What the installed metainfo tells a software centre, against its sources.

  check_metainfo.py METAINFO CHANGELOG SOURCE_DIR

Its releases are the changelog's entries, newest first, each with its
version, its date and its items as notes; its screenshot is the window's
(SOURCE_DIR/docs/screenshot.png, a PNG) at a URL under the home page it
names, with that PNG's size.  Prints one line per fault; exits 1 when there
is one.
"""
import re
import struct
import sys
import xml.etree.ElementTree as et

metainfo, changelog, source = sys.argv[1:4]
faults = []
root = et.parse(metainfo).getroot()

# The changelog's entries: version, date (YYYY-MM-DD) and items, in order.
months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
entries = []
for line in open(changelog, encoding="utf-8"):
    line = line.rstrip("\n")
    if m := re.match(r"norva-search \(([^)]+)\) ", line):
        entries.append({"version": m.group(1), "items": []})
    elif m := re.match(r"  \* (.*)", line):
        entries[-1]["items"].append(m.group(1))
    elif (m := re.match(r"    (.*)", line)) and entries and entries[-1]["items"]:
        entries[-1]["items"][-1] += " " + m.group(1)
    elif m := re.match(r" -- .*, (\d+) (\w\w\w) (\d{4}) ", line):
        entries[-1]["date"] = f"{m.group(3)}-{months.index(m.group(2)) + 1:02d}-{int(m.group(1)):02d}"

releases = root.findall("./releases/release")
said = [(r.get("version"), r.get("date")) for r in releases]
wanted = [(e["version"], e.get("date")) for e in entries]
if said != wanted:
    faults.append(f"the releases are {said}, the changelog's entries {wanted}")
for release, entry in zip(releases, entries):
    notes = ["".join(li.itertext()) for li in release.findall("./description/ul/li")]
    if notes != entry["items"]:
        faults.append(f"release {release.get('version')}: its notes {notes} are not the changelog's {entry['items']}")

homepage = (root.findtext("./url[@type='homepage']") or "").strip()
shots = root.findall("./screenshots/screenshot")
if len(shots) != 1 or shots[0].get("type") != "default":
    faults.append(f"{len(shots)} screenshots, not one default one")
for shot in shots:
    if not shot.findtext("caption"):
        faults.append("the screenshot has no caption")
    image = shot.find("image")
    url = (image.text or "").strip() if image is not None else ""
    if not homepage or not url.startswith(homepage):
        faults.append(f"the screenshot's URL {url!r} is not under the home page {homepage!r}")
        continue
    path = url[len(homepage):]
    if path != "docs/screenshot.png":
        faults.append(f"the screenshot's URL names {path!r}, not docs/screenshot.png")
        continue
    data = open(f"{source}/{path}", "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        faults.append(f"{path} is not a PNG")
        continue
    width, height = struct.unpack(">II", data[16:24])
    if (image.get("width"), image.get("height")) != (str(width), str(height)):
        faults.append(f"the screenshot says {image.get('width')}x{image.get('height')}, {path} is {width}x{height}")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
