#!/usr/bin/env python3
"""Writes the seed inputs of the option-ROM chain, CIVD and FLB fuzz targets.

Each seed is built field by field from the layouts the image library reads: option-ROM
images (55 AA, size byte, kind signature, PCI data structure at 0x40 with the maker's vendor
id, length in 512-byte units, code revision, code type and last-image bit), 74-byte "$CIV"
records whose bytes sum to 0, and "FLB3" entries (header length 151 + 12 per device row,
header bytes summing to 0, then the payload). Run it from this folder to rewrite the seeds.
"""
import os
import struct

VENDOR = 0x1E6C
DEVICE = 0x1590


def fix(b, at, n, start=0):
    b[start + at] = 0
    b[start + at] = (0x100 - sum(b[start:start + n])) & 0xFF


def image(kind, size, device=DEVICE, last=False, machine=0x8664, revision=0x0112):
    b = bytearray(size)
    b[0:2] = b"\x55\xAA"
    b[2] = min(size // 512, 255)
    if kind == "uefi":
        struct.pack_into("<IH", b, 4, 0x0EF1, 0)
        struct.pack_into("<H", b, 10, machine)
    elif kind in ("clp", "ldr", "ise"):
        b[8:12] = {"clp": b"$CLP", "ldr": b"$LDR", "ise": b"$ISE"}[kind]
    elif kind == "pxe":
        struct.pack_into("<H", b, 22, 0x60)
        b[0x60:0x64] = b"UNDI"
    struct.pack_into("<H", b, 30, 0x70)
    b[0x70:0x73] = bytes([1, 2, 3])
    struct.pack_into("<H", b, 24, 0x40)
    b[0x40:0x44] = b"PCIR"
    struct.pack_into("<HH", b, 0x44, VENDOR, device)
    struct.pack_into("<HH", b, 0x50, size // 512, revision)
    b[0x54] = 1 if kind == "fcode" else (3 if kind == "uefi" else 0)
    b[0x55] = 0x80 if last else 0
    if kind != "uefi":
        fix(b, 7, b[2] * 512)
    return bytes(b)


def civd(version, text):
    b = bytearray(74)
    b[0:4] = b"$CIV"
    struct.pack_into("<I", b, 5, version)
    b[9] = len(text)
    b[10:10 + len(text)] = text.encode()
    fix(b, 4, 74)
    return bytes(b)


def entry(bits, payload, devices=((VENDOR, DEVICE, 0xFFFF, 0xFFFF, 0xFFFF),), name="entry", mask=0, variant=0):
    header = 151 + 12 * len(devices)
    b = bytearray(header)
    b[0:4] = b"FLB3"
    struct.pack_into("<I", b, 4, header)
    struct.pack_into("<IH", b, 9, len(payload), VENDOR)
    b[15:15 + len(name)] = name.encode()
    b[95:99] = bytes([1, 2, 3, 0])
    struct.pack_into("<II", b, 99, bits, 0)
    struct.pack_into("<I", b, 107, mask)
    b[116] = variant
    for i, d in enumerate(devices):
        struct.pack_into("<HHHHH", b, 139 + 12 * i, *d)
    fix(b, 8, header)
    return bytes(b) + payload


def combo_record(device, mask, flags):
    return struct.pack("<HHHHIII", VENDOR, device, 0xFFFF, 0xFFFF, mask, 0, flags) + bytes(12)


def signature(end):
    b = bytearray(b"\x5A" * 944)
    b[0:4] = b"$CSS"
    struct.pack_into("<I", b, 32, 225)
    struct.pack_into("<I", b, 944 - 10, end // 2)
    return bytes(b)


def clp_with_pxe():
    clp = bytearray(image("clp", 2048))
    clp[1024:2048] = image("pxe", 1024)
    struct.pack_into("<I", clp, 14, 1024)
    return bytes(clp)


def loader_chain():
    ldr = bytearray(image("ldr", 1024))
    struct.pack_into("<H", ldr, 0x50, 4)
    struct.pack_into("<I", ldr, 14, 1024)
    return bytes(ldr) + image("pxe", 1024) + image("uefi", 1024, last=True)


def write(folder, name, data):
    with open(os.path.join("corpus", folder, name), "wb") as f:
        f.write(data)


pxe_uefi = image("pxe", 1024) + image("uefi", 1024, last=True)
write("orom_chain", "pxe_uefi.bin", pxe_uefi)
write("orom_chain", "clp_pxe.bin", clp_with_pxe() + image("uefi", 512, machine=0xAA64, last=True))
write("orom_chain", "loader.bin", loader_chain())
write("orom_chain", "fcode_pair.bin", image("pxe", 512) + image("fcode", 512) + image("fcode", 512, last=True))
write("orom_chain", "signed.bin", pxe_uefi + civd(0x010203, "1.2.3") + bytes(2048 - 74 - 944) + signature(4096))

write("civd", "oprom_civd.bin", pxe_uefi + civd(0x01020304, "combo") + bytes(438))
write("civd", "flb_civd.bin", entry(0x3, image("pxe", 512)) + entry(0x1000, civd(5, "five"), devices=()))

flb = (entry(0x100, combo_record(DEVICE, 0x3 | 0x8, 0x0) + bytes(32), devices=(), name="Combo Rules")
       + entry(0x3, image("pxe", 1024), name="PXE") + entry(0x8, image("uefi", 1024), name="UEFIx64")
       + entry(0x40, image("clp", 1024), name="Setup") + entry(0x1000, civd(7, "seven"), devices=())
       + entry(0x200001, signature(4096), mask=0xFFFF, name="signature.bin"))
write("flb", "components.flb", flb)
write("flb", "nvm_phy.flb", entry(0x4002, bytes(range(256)) * 2, name="Nvm Image")
      + entry(0x400000, bytes(300), name="Phy Nvm Image", mask=0xAB) + entry(0x800000, bytes(64)))
write("flb", "loader.flb", entry(0x8000, loader_chain()[:1024]) + entry(0x3, image("pxe", 1024))
      + entry(0x10000, image("ise", 1024)) + entry(0x10, image("pxe", 512)))
