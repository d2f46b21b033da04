#!/usr/bin/env python3
"""Lists the bitmaps and MP3 sounds of an SWF movie by a walk of its own, as the tests expect them.

    corpus_records.py MANIFEST.md MOVIE...

Prints one line per record, tab-separated, after the movie's path:
    MOVIE  bitmap  RECORD  CODE  KIND  WIDTH  HEIGHT    (KIND jpeg, png, gif, lossless, empty (a
                                                        picture length of 0), or no-tables:
                                                        DefineBits without tables to use)
    MOVIE  sound   RECORD  CODE                         (an MP3 DefineSound, a sprite with an MP3
                                                        stream, or the last block of the MP3 stream)
Records are numbered as the manifest counts them: top-level tags with codes below 64, up to the
End tag or the end of the data. The walk's count per tag code must match the manifest's row for
each movie the manifest lists, or the script fails.
"""
import os
import struct
import sys
import zlib

JPEG_CODES = {6, 21, 35}
JPEG_TABLES = 8
JPEG4 = 90
LOSSLESS_CODES = {20, 36}
DEFINE_SOUND, STREAM_HEAD, STREAM_BLOCK, DEFINE_SPRITE, STREAM_HEAD2 = 14, 18, 19, 39, 45
MP3_FORMAT = 2


def movie_body(data):
    """The bytes after the 8-byte header, or None when they cannot be had."""
    signature = data[:3]
    if signature == b"FWS":
        return data[8:]
    if signature == b"CWS":
        declared = struct.unpack_from("<I", data, 4)[0]
        capacity = max(3 * len(data), declared - 8)
        try:
            body = zlib.decompress(data[8:])
        except zlib.error:
            return None
        return body if len(body) <= capacity else None
    return None


def tag_header(body, at):
    """(code, length, where the tag's body starts) of the tag header at `at`; code None when a
    long header runs past the end."""
    code_and_length = struct.unpack_from("<H", body, at)[0]
    at += 2
    code, length = code_and_length >> 6, code_and_length & 0x3F
    if length == 0x3F:
        if at + 4 > len(body):
            return None, 0, at
        length = struct.unpack_from("<I", body, at)[0]
        at += 4
    return code, length, at


def tags(body):
    """(code, body) of each recorded tag, then of each DefineBitsJPEG4 tag, which the image list
    numbers after the recorded ones."""
    if body is None or len(body) < 32:
        return [], []
    rect_bits = 5 + 4 * (body[0] >> 3)
    at = (rect_bits + 7) // 8 + 4
    recorded, jpeg4 = [], []
    while at + 2 <= len(body):
        code, length, at = tag_header(body, at)
        if code is None:
            break
        if code < 64:
            recorded.append((code, body[at:at + length]))
        elif code == JPEG4:
            jpeg4.append((code, body[at:at + length]))
        at += length
        if code == 0:
            break
    return recorded, jpeg4


def jpeg_size(data):
    """Width and height from the first frame header of a JPEG stream (0, 0 without one)."""
    at = 0
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            at += 1
            continue
        marker = data[at + 1]
        if marker == 0xFF:
            at += 1
        elif marker in (0x01, 0xD8, 0xD9) or 0xD0 <= marker <= 0xD7:
            at += 2
        elif 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            if at + 9 > len(data):
                break
            height, width = struct.unpack_from(">HH", data, at + 5)
            return width, height
        elif marker == 0xDA:
            break
        else:
            at += 2 + struct.unpack_from(">H", data, at + 2)[0]
    return 0, 0


def bitmap_line(record, code, body, movie_has_tables):
    if code in LOSSLESS_CODES:
        width, height = struct.unpack_from("<HH", body, 3) if len(body) >= 7 else (0, 0)
        return f"bitmap\t{record}\t{code}\tlossless\t{width}\t{height}"
    data = body[2:]
    if code in (35, JPEG4):
        start = 4 if code == 35 else 6
        data = data[start:start + struct.unpack_from("<I", data, 0)[0]] if len(data) >= 4 else b""
        if not data:
            return f"bitmap\t{record}\t{code}\tempty\t0\t0"
    if data.startswith(b"\x89PNG"):
        width, height = struct.unpack_from(">II", data, 16)
        return f"bitmap\t{record}\t{code}\tpng\t{width}\t{height}"
    if data.startswith(b"GIF"):
        width, height = struct.unpack_from("<HH", data, 6)
        return f"bitmap\t{record}\t{code}\tgif\t{width}\t{height}"
    width, height = jpeg_size(data)
    has_tables = movie_has_tables or (b"\xff\xdb" in data and b"\xff\xc4" in data)
    kind = "jpeg" if code != 6 or has_tables else "no-tables"
    return f"bitmap\t{record}\t{code}\t{kind}\t{width}\t{height}"


def sprite_holds_mp3_stream(body):
    """Whether a DefineSprite's own tags hold an MP3 stream of more than 10 bytes."""
    at, stream_format, stream_bytes = 4, None, 0
    while at + 2 <= len(body):
        code, length, at = tag_header(body, at)
        if code is None:
            break
        if code in (STREAM_HEAD, STREAM_HEAD2) and length >= 2:
            stream_format = body[at + 1] >> 4
        elif code == STREAM_BLOCK:
            stream_bytes += max(length - 4, 0)
        at += length
        if code == 0:
            break
    return stream_format == MP3_FORMAT and stream_bytes > 10


def record_lines(recorded, jpeg4):
    lines = []
    movie_has_tables = any(code == JPEG_TABLES and body for code, body in recorded)
    stream_format, stream_bytes, last_block = None, 0, 0
    for record, (code, body) in enumerate(recorded, start=1):
        if code in JPEG_CODES or code in LOSSLESS_CODES:
            lines.append(bitmap_line(record, code, body, movie_has_tables))
        elif code == DEFINE_SOUND and len(body) > 2 and body[2] >> 4 == MP3_FORMAT:
            lines.append(f"sound\t{record}\t{code}")
        elif code == DEFINE_SPRITE and sprite_holds_mp3_stream(body):
            lines.append(f"sound\t{record}\t{code}")
        elif code in (STREAM_HEAD, STREAM_HEAD2) and len(body) >= 2:
            stream_format = body[1] >> 4
        elif code == STREAM_BLOCK:
            stream_bytes += max(len(body) - 4, 0)
            last_block = record
    if last_block and stream_format == MP3_FORMAT and stream_bytes > 10:
        lines.append(f"sound\t{last_block}\t{STREAM_BLOCK}")
    for record, (code, body) in enumerate(jpeg4, start=len(recorded) + 1):
        lines.append(bitmap_line(record, code, body, movie_has_tables))
    return lines


def manifest_counts(manifest, name):
    """The manifest's code:count column for the movie, or None when it has no row."""
    with open(manifest, encoding="utf-8") as rows:
        for row in rows:
            cells = [cell.strip() for cell in row.split("|")]
            if len(cells) > 5 and cells[1] == name:
                pairs = [pair.split(":") for pair in cells[5].split() if ":" in pair]
                return {int(code): int(count) for code, count in pairs}
    return None


def main():
    manifest = sys.argv[1]
    for movie in sys.argv[2:]:
        with open(movie, "rb") as file:
            recorded, jpeg4 = tags(movie_body(file.read()))
        expected = manifest_counts(manifest, os.path.basename(movie))
        counts = {}
        for code, _ in recorded:
            counts[code] = counts.get(code, 0) + 1
        if expected is not None and counts != expected:
            sys.exit(f"{movie}: walked {sorted(counts.items())}, manifest {sorted(expected.items())}")
        for line in record_lines(recorded, jpeg4):
            print(f"{movie}\t{line}")


if __name__ == "__main__":
    main()
