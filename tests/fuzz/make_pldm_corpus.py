#!/usr/bin/env python3
"""Writes the seed inputs of the firmware-package fuzz target (corpus/pldm/).

Each seed is a package header of format 1.0 (or of a later format, with the fields it adds
empty, or with a field outside the format's values) built field by field (identifier, release time,
version text, device ID records with PCI-id descriptors and package data, component entries,
CRC-32 of the header), followed by a few bytes of image, sometimes with the 4096-byte SPI
block between them. Run it from this folder to rewrite the seeds.
"""
import os
import struct
import zlib

IDENTIFIER = bytes([0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43,
                    0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02])
# The later header formats (1.1, 1.2, 1.3) by identifier and format revision.
LATER_FORMATS = {
    1: (bytes([0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18,
               0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A]), 2),
    2: (bytes([0x31, 0x19, 0xCE, 0x2F, 0xE8, 0x0A, 0x4A, 0x99,
               0xAF, 0x6D, 0x46, 0xF8, 0xB1, 0x21, 0xF6, 0xBF]), 3),
    3: (bytes([0x7B, 0x29, 0x1C, 0x99, 0x6D, 0xB6, 0x42, 0x08,
               0x80, 0x1B, 0x02, 0x02, 0x6E, 0x46, 0x3C, 0x78]), 4),
}
VENDOR = 0x1E6C
SPI_SIGNATURE = 0x0FF0A55A


def tlv(kind, value):
    if len(value) % 2:
        value += b"\0"
    return struct.pack("<HH", kind, len(value) // 2) + value


def package_data():
    blocks = bytes(range(72))
    nvm = struct.pack("<HHH", 0x130, 1, 2) + struct.pack("<HH", 3, 4)
    text = b"seed"
    return b"\x01\x00" + tlv(1, blocks) + tlv(16, nvm) + tlv(17, struct.pack("<HH", 0, len(text)) + text)


def record(data, version=b"NVM 4.50", string_type=1, later=0):
    descriptors = b""
    for kind, value, size in ((0x0000, VENDOR, 2), (0x0100, 0x1592, 2), (0x0101, VENDOR, 2),
                              (0x0102, 0x0002, 2), (0x0103, 0x02, 1)):
        descriptors += struct.pack("<HH", kind, size) + value.to_bytes(size, "little")
    body = b"\x07" + version + descriptors + data
    # From 1.3 on a record carries its reference manifest's length (here 0).
    manifest = struct.pack("<I", 0) if later >= 3 else b""
    return struct.pack("<HBIBBH", 11 + len(manifest) + len(body), 5, 0, string_type, len(version),
                       len(data)) + manifest + body


def header(records, components, version=b"seed package", later=0, string_type=1, bits=8):
    identifier, revision = LATER_FORMATS[later] if later else (IDENTIFIER, 1)
    h = identifier + bytes([revision]) + b"\0\0" + bytes(13) + struct.pack("<HBB", bits, string_type, len(version))
    h += version + bytes([len(records)]) + b"".join(records)
    if later >= 1:
        h += b"\0"  # no downstream device records
    h += struct.pack("<H", len(components))
    for ident, stamp, offset, size, text in components:
        # ComponentOptions bit 1: the comparison stamp is meant.
        h += struct.pack("<HHIHHIIBB", 0x000A, ident, stamp, 2, 0, offset, size, 1, len(text)) + text
        if later >= 2:
            h += struct.pack("<I", 0)  # no opaque data
    checksums = 8 if later >= 3 else 4
    h = bytearray(h + bytes(checksums))
    struct.pack_into("<H", h, 17, len(h))
    struct.pack_into("<I", h, len(h) - checksums, zlib.crc32(bytes(h[:-checksums])) & 0xFFFFFFFF)
    return bytes(h)


def package(records=1, spi=False, image=64, later=0, string_type=1, bits=8):
    data = package_data()
    recs = [record(data, later=later)] * records
    probe = header(recs, [(6, 0, 0, 0, b"4.50")] * 3, later=later, string_type=string_type, bits=bits)
    start = len(probe) + (4096 if spi else 0)
    comps = [(6, 0x80001234, start, image, b"4.50"), (5, 0x01020300, start, image // 2, b"1.515.0"),
             (8, 3, start + image // 2, image // 2, b"1.4.2.3")]
    out = header(recs, comps, later=later, string_type=string_type, bits=bits)
    if spi:
        out += bytes(16) + struct.pack("<I", SPI_SIGNATURE) + b"\xFF" * (4096 - 20)
    return out + bytes([0x40]) + b"\xA5" * (image - 1)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "pldm")
    os.makedirs(here, exist_ok=True)
    good = package()
    seeds = {
        "package": good,
        "package_spi": package(spi=True),
        "two_records": package(records=2),
        "no_components": header([record(package_data())], []),
        "bad_checksum": good[:20] + bytes([good[20] ^ 1]) + good[21:],
        "header_only": good[:struct.unpack_from("<H", good, 17)[0]],
        "spi_only": bytes(16) + struct.pack("<I", SPI_SIGNATURE) + b"\xFF" * (4096 - 20 + 32),
        "format_1_1": package(later=1),
        "format_1_2": package(later=2),
        "format_1_3": package(later=3),
        "string_type_6": package(string_type=6),
        "bitmap_12_bits": package(bits=12),
    }
    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
