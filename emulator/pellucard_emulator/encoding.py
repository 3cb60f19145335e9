"""Compressed answers: which content coding a request accepts, the gzip
coding of an answer, and the damaged or oversized codings of the faults."""

import gzip
import functools
import zlib

# gzip at the level a web server uses by default.
GZIP_LEVEL = 6
# Shorter bodies are sent as they are: their gzip form would not be shorter.
MIN_COMPRESS = 256


def _codings(header):
    """{coding: q} of an Accept-Encoding header (names in lower case)."""
    out = {}
    for item in header.split(","):
        name, _, params = item.partition(";")
        name = name.strip().lower()
        if not name:
            continue
        q = 1.0
        for param in params.split(";"):
            key, _, value = param.partition("=")
            if key.strip().lower() == "q":
                try:
                    q = float(value.strip())
                except ValueError:
                    q = 0.0
        out[name] = q
    return out


def accepts_gzip(header):
    """True when an Accept-Encoding header allows gzip: named (or x-gzip)
    with a weight above 0, or not named and "*" allowed."""
    if not header:
        return False
    codings = _codings(header)
    for name in ("gzip", "x-gzip"):
        if name in codings:
            return codings[name] > 0
    return codings.get("*", 0) > 0


def gzip_body(body):
    # mtime 0: the same answer gives the same bytes.
    return gzip.compress(body, GZIP_LEVEL, mtime=0)


def damaged_gzip(body, part):
    """The gzip form of body with its check value ("check": every byte of the
    data decodes, the CRC-32 at the end does not match) or its compressed data
    ("data": bytes in the middle of the deflate stream inverted) damaged."""
    data = bytearray(gzip_body(body))
    if part == "check":
        data[-8] ^= 0xFF  # the low byte of the CRC-32
    else:
        middle = len(data) // 2
        for i in range(middle, min(middle + 16, len(data) - 8)):
            data[i] ^= 0xFF
    return bytes(data)


@functools.lru_cache(maxsize=4)
def gzip_bomb(megabytes):
    """A gzip body that decodes to `megabytes` MB of zero bytes (some
    thousand times its own size)."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    chunk = bytes(1 << 20)
    parts = [compressor.compress(chunk) for _ in range(megabytes)]
    parts.append(compressor.flush())
    return b"".join(parts)
