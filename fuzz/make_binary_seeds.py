#!/usr/bin/env python3
"""Writes the binary seeds of fuzz/corpus/ (frames, deflate streams, images,
binary property lists, and the response heads whose first byte picks where a
read is cut). Run it after changing a target's input layout; the output is
committed, so fuzzing needs no Python."""

import os
import plistlib
import struct
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# WebSocket frames ------------------------------------------------------------
# First byte of the input: bit 0 reads as the server (masked frames), bit 1
# with permessage-deflate, and the whole byte picks where a prefix is cut.

def frame(opcode, payload, fin=True, rsv1=False, mask=None):
    head = (0x80 if fin else 0) | (0x40 if rsv1 else 0) | opcode
    size = len(payload)
    masked = 0x80 if mask is not None else 0
    if size < 126:
        header = struct.pack("!BB", head, masked | size)
    elif size < 0x10000:
        header = struct.pack("!BBH", head, masked | 126, size)
    else:
        header = struct.pack("!BBQ", head, masked | 127, size)
    if mask is None:
        return header + payload
    return header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


MASK = b"\x37\xfa\x21\x3d"


def framer_seeds():
    write("websocket_framer", "text-from-server", b"\x00" + frame(1, b"Hello"))
    write("websocket_framer", "masked-text-to-server", b"\x01" + frame(1, b"Hello", mask=MASK))
    write("websocket_framer", "fragments-and-ping",
          b"\x00" + frame(1, b"Hel", fin=False) + frame(9, b"ping") + frame(0, b"lo"))
    write("websocket_framer", "close-with-code", b"\x00" + frame(8, struct.pack("!H", 1000) + b"bye"))
    write("websocket_framer", "length-16-bit", b"\x00" + frame(2, bytes(range(256)) * 2))
    write("websocket_framer", "length-64-bit-cut", b"\x00" + struct.pack("!BBQ", 0x82, 127, 1 << 40) + b"xy")
    write("websocket_framer", "compressed-rsv1", b"\x02" + frame(1, b"\xf2\x48\xcd\xc9\xc9\x07\x00", rsv1=True))
    write("websocket_framer", "rsv1-without-compression", b"\x00" + frame(1, b"x", rsv1=True))
    write("websocket_framer", "long-control-frame", b"\x00" + frame(9, b"p" * 126))
    write("websocket_framer", "reserved-opcode", b"\x00" + frame(3, b"?"))
    write("websocket_framer", "unmasked-to-server", b"\x01" + frame(1, b"no mask"))
    write("websocket_framer", "masked-close-to-server", b"\x01" + frame(8, struct.pack("!H", 4000) + b"bye", mask=MASK))
    write("websocket_framer", "prefix-cut-inside-header", b"\x83" + frame(1, b"cut", mask=MASK) * 2)


# permessage-deflate -----------------------------------------------------------
# First byte: server_max_window_bits = 8 + (byte % 8), bit 3 adds
# server_no_context_takeover. Then per fragment one control byte (bit 7 FIN,
# the rest the length) and the fragment's bytes.

def deflate_message(data, window_bits=15, compressor=None):
    compressor = compressor or zlib.compressobj(9, zlib.DEFLATED, -max(window_bits, 9))
    out = compressor.compress(data) + compressor.flush(zlib.Z_SYNC_FLUSH)
    assert out.endswith(b"\x00\x00\xff\xff")
    return out[:-4]


def fragments(*parts):
    """parts: (payload, fin) pairs, each payload under 128 bytes."""
    out = b""
    for payload, fin in parts:
        assert len(payload) < 128
        out += bytes([(0x80 if fin else 0) | len(payload)]) + payload
    return out


def inflate_seeds():
    hello = deflate_message(b"Hello, hello, hello")
    write("websocket_inflate", "one-message", b"\x07" + fragments((hello, True)))
    split = len(hello) // 2
    write("websocket_inflate", "fragmented", b"\x07" + fragments((hello[:split], False), (hello[split:], True)))
    shared = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = deflate_message(b'{"event":"message","data":"one"}', compressor=shared)
    second = deflate_message(b'{"event":"message","data":"two"}', compressor=shared)
    write("websocket_inflate", "context-takeover", b"\x07" + fragments((first, True), (second, True)))
    small = deflate_message(b"window of 512 bytes " * 4, window_bits=9)
    write("websocket_inflate", "small-window-no-takeover", b"\x09" + fragments((small, True), (small, True)))
    write("websocket_inflate", "stored-block", b"\x07" + fragments((b"\x01\x05\x00\xfa\xffhello", True)))
    write("websocket_inflate", "empty-message", b"\x07" + fragments((b"\x00", True)))
    write("websocket_inflate", "invalid-block-type", b"\x07" + fragments((b"\xff\xff\xff", True)))
    bomb = deflate_message(b"\x00" * 100000)
    write("websocket_inflate", "highly-compressed", b"\x07" + fragments((bomb[:127], False), (bomb[127:], True)))


# Images ---------------------------------------------------------------------

def gif(width, height, frames, loop=True, gce=True, interlace=False):
    """frames: lists of palette indices (0..3), each width*height long."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF1, 0, 0)
    out += bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])  # 4-colour palette
    if loop:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for index, pixels in enumerate(frames):
        if gce:
            out += b"\x21\xf9\x04" + struct.pack("<BHB", 0x05 if index else 0x04, 10 * (index + 1), 0) + b"\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlace else 0)
        out += b"\x02" + lzw(pixels, 2)
    return out + b"\x3b"


def lzw(pixels, min_code_size):
    """GIF LZW without dictionary growth: a clear code before every pixel pair keeps it simple and valid."""
    clear = 1 << min_code_size
    end = clear + 1
    size = min_code_size + 1
    codes = []
    for i, pixel in enumerate(pixels):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(pixel)
    codes.append(end)
    bits = 0
    count = 0
    data = bytearray()
    for code in codes:
        bits |= code << count
        count += size
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    out = b""
    for start in range(0, len(data), 255):
        block = bytes(data[start:start + 255])
        out += bytes([len(block)]) + block
    return out + b"\x00"


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack("!I", len(body)) + kind + body + struct.pack("!I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack("!IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def image_seeds():
    write("gif_image_source", "one-pixel.gif", gif(1, 1, [[1]], loop=False, gce=False))
    write("gif_image_source", "animated-3-frames.gif", gif(3, 2, [[0, 1, 2, 3, 0, 1], [1, 1, 1, 2, 2, 2], [3] * 6]))
    write("gif_image_source", "interlaced.gif", gif(2, 4, [[1, 2] * 4], interlace=True))
    write("gif_image_source", "truncated.gif", gif(3, 2, [[0, 1, 2, 3, 0, 1]] * 2)[:-9])
    oversized = bytearray(gif(1, 1, [[1]]))
    oversized[6:10] = struct.pack("<HH", 65535, 65535)
    write("gif_image_source", "huge-canvas.gif", bytes(oversized))
    write("gif_image_source", "rgb-2x2.png", png(2, 2, [b"\xff\x00\x00\x00\xff\x00", b"\x00\x00\xff\xff\xff\xff"]))
    # The .jpg seeds are stored files, made with libjpeg: gray, progressive,
    # CMYK with and without an Adobe marker, YCCK, and one with 101 scans.


# Property lists -----------------------------------------------------------------

def plist_seeds():
    value = {
        "Config": {"Environment": "dev", "whereami": "local", "Port": 8080, "Ratio": 0.5, "Flag": True},
        "Data": b"\x00\x01\x02", "List": [1, "two", False, -3],
    }
    write("property_list", "config.bplist", plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
    write("property_list", "config.xml", plistlib.dumps(value, fmt=plistlib.FMT_XML))
    nested = []
    for _ in range(80):
        nested = [nested]
    write("property_list", "deep.bplist", plistlib.dumps(nested, fmt=plistlib.FMT_BINARY))
    truncated = plistlib.dumps({"key": "value" * 10}, fmt=plistlib.FMT_BINARY)
    write("property_list", "truncated.bplist", truncated[:-12])


# Response heads ------------------------------------------------------------------
# First byte: where the bytes are cut into two reads.

def head_seeds():
    upgrade = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")
    deflate = b"Sec-WebSocket-Extensions: permessage-deflate; server_max_window_bits=10; client_no_context_takeover\r\n"
    cookies = b"Set-Cookie: session=abc; Path=/app; Max-Age=3600; Secure\r\nSet-Cookie: lang=fi; Domain=example.com\r\n"
    seeds = {
        "accepted": b"\x20" + upgrade + b"\r\n",
        "accepted-with-deflate-and-cookies": b"\x45" + upgrade + deflate + cookies + b"\r\n",
        "accepted-then-frame": b"\x10" + upgrade + b"\r\n" + frame(1, b"hi"),
        "wrong-accept": b"\x00" + upgrade.replace(b"s3pP", b"AAAA") + b"\r\n",
        "not-an-upgrade": b"\x08HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "forbidden": b"\x30HTTP/1.1 403 Forbidden\r\nServer: test\r\n\r\n",
        "bad-status-line": b"\x05HTTP/1.1 abc\r\n\r\n",
        "lf-only": b"\x09HTTP/1.1 101 Switching Protocols\nUpgrade: websocket\n\n",
        "incomplete": b"\x07" + upgrade,
        "odd-extension-values": b"\x11" + upgrade
        + b"Sec-WebSocket-Extensions: permessage-deflate; server_max_window_bits=99; server_max_window_bits\r\n\r\n",
        "cookie-max-age-huge": b"\x12" + upgrade + b"Set-Cookie: a=b; Max-Age=99999999999999999999\r\n\r\n",
    }
    for name, data in seeds.items():
        write("websocket_upgrade", name, data)
        write("http_response_head", name, data)

    request = (b"GET /app/key?protocol=7 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUpgrade: websocket\r\n"
               b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n")
    requests = {
        "upgrade": b"\x30" + request + b"\r\n",
        "upgrade-then-frame": b"\x05" + request + b"\r\n" + frame(1, b"hi", mask=MASK),
        "with-deflate-offer": b"\x44" + request + b"Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n",
        "post-refused": b"\x10POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n" + b"GET / HTTP/1.1\r\nHost: a\r\n\r\n",
        "no-fields": b"\x03GET / HTTP/1.1\r\n\r\n",
        "bad-request-line": b"\x07GET  HTTP/1.1 extra\r\nHost: a\r\n\r\n",
        "field-without-colon": b"\x09GET / HTTP/1.1\r\nHost a\r\n\r\n",
        "incomplete": b"\x01" + request,
    }
    for name, data in requests.items():
        write("websocket_upgrade_request", name, data)


if __name__ == "__main__":
    framer_seeds()
    inflate_seeds()
    image_seeds()
    plist_seeds()
    head_seeds()
