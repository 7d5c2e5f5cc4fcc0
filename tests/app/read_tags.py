#!/usr/bin/python3
# Reads the tags of an MP3 or MP4 file with mutagen, a reader independent of
# the writer under test, and prints them as one JSON object:
#   read_tags.py FILE mp3  ->  {"tagged": true, "version": [2, 4, 0], "title": ..., "artist": ...,
#                               "cover": HEX, "cover_mime": ..., "address": ..., "video_id": ...,
#                               "encodings": [3, 3, ...]}
#   read_tags.py FILE mp4  ->  {"tagged": true, "title": ..., "artist": ..., "cover": HEX,
#                               "cover_format": "jpeg"|"png", "comment": ...}
# A file without tags gives {"tagged": false}; one that is no file of its
# kind gives {"error": "..."}.
import json
import sys

import mutagen
from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.mp4 import MP4, MP4Cover


def first_text(frame):
    return None if frame is None else str(frame.text[0])


def read_mp3(path):
    try:
        tags = ID3(path, translate=False)
    except ID3NoHeaderError:
        return {"tagged": False}
    covers = [f for f in tags.getall("APIC") if f.type == 3]
    woas = tags.getall("WOAS")
    ids = [f for f in tags.getall("TXXX") if f.desc == "Video ID"]
    text_frames = tags.getall("TIT2") + tags.getall("TPE1") + ids
    return {
        "tagged": True,
        "version": list(tags.version),
        "title": first_text(tags.get("TIT2")),
        "artist": first_text(tags.get("TPE1")),
        "cover": covers[0].data.hex() if covers else None,
        "cover_mime": covers[0].mime if covers else None,
        "covers": len(covers),
        "address": woas[0].url if woas else None,
        "video_id": str(ids[0].text[0]) if ids else None,
        "encodings": [int(f.encoding) for f in text_frames + covers],
    }


def read_mp4(path):
    f = MP4(path)
    tags = f.tags or {}
    covers = tags.get("covr", [])
    fmt = None
    if covers:
        fmt = {MP4Cover.FORMAT_JPEG: "jpeg", MP4Cover.FORMAT_PNG: "png"}.get(covers[0].imageformat)
    return {
        "tagged": bool(tags),
        "title": tags.get("\xa9nam", [None])[0],
        "artist": tags.get("\xa9ART", [None])[0],
        "cover": bytes(covers[0]).hex() if covers else None,
        "cover_format": fmt,
        "comment": tags.get("\xa9cmt", [None])[0],
    }


def main():
    path, kind = sys.argv[1], sys.argv[2]
    try:
        out = read_mp3(path) if kind == "mp3" else read_mp4(path)
    except mutagen.MutagenError as e:
        out = {"error": str(e)}
    json.dump(out, sys.stdout, ensure_ascii=False)


main()
