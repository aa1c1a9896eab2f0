// Byte builders for the image-library tests and the fuzz seeds: option-ROM images and chains,
// CIVD records, FLB entries and signature records, written field by field from their layouts
// (independently of the library's own writers), so that a test can state exactly which byte
// makes an input bad.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kor_types.h"

namespace zortest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
inline uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | (b[at + 1] << 8)); }
inline uint32_t Get32(const Bytes& b, size_t at) {
    return (uint32_t)b[at] | ((uint32_t)b[at + 1] << 8) | ((uint32_t)b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
inline void PutText(Bytes& b, size_t at, const char* text) { memcpy(b.data() + at, text, strlen(text)); }
inline uint8_t Sum(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = (uint8_t)(s + p[i]);
    return s;
}
// Sets byte `at` so that the first `n` bytes sum to 0.
inline void FixSum(Bytes& b, size_t at, size_t n, size_t from = 0) {
    b[from + at] = 0;
    b[from + at] = (uint8_t)(0x100 - Sum(b.data() + from, n));
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Where the builders put things inside an image.
constexpr size_t kPcir = 0x40;        // PCI data structure
constexpr size_t kUndi = 0x60;        // "UNDI" structure of PXE images
constexpr size_t kPxeVersion = 0x70;  // major, minor, build
constexpr size_t kPnp = 0x80;         // PnP expansion header (32 bytes)

// What an image of the builder is.
enum class Kind { Pxe, Uefi, Clp, Loader, IscsiSetup, Iscsi, Fcoe, Plain, Fcode };

struct ImageSpec {
    Kind kind = Kind::Pxe;
    uint32_t bytes = 4096;     // a multiple of 512
    uint16_t device = 0x1593;  // PCIR device id
    uint16_t vendor = KOR_MAKER_VENDOR_ID;
    uint16_t revision = 0x0112;  // PCIR code revision
    uint16_t machine = 0x8664;   // UEFI machine type
    uint8_t pxe[3] = {1, 2, 3};  // PXE version bytes
    bool last = false;           // PCIR indicator bit 7
    bool pnp = false;            // add a PnP header (its checksum is kept right)
    uint8_t fill = 0x11;         // body bytes
};

// One image: 55 AA, size byte, kind signature, PCIR (vendor, device, length, revision, code
// type, indicator) and, by kind, the UEFI signature and machine type, the UNDI structure and
// PXE version; byte 7 makes the image's bytes sum to 0 (UEFI images are left unsummed).
inline Bytes Image(const ImageSpec& s) {
    Bytes b(s.bytes, s.fill);
    memset(b.data(), 0, 0x100 < s.bytes ? 0x100 : s.bytes);
    b[0] = 0x55;
    b[1] = 0xAA;
    b[2] = (uint8_t)(s.bytes / 512 > 255 ? 255 : s.bytes / 512);
    switch (s.kind) {
    case Kind::Uefi:
        Put32(b, 4, 0x0EF1);
        Put16(b, 10, s.machine);
        break;
    case Kind::Clp: PutText(b, 8, "$CLP"); break;
    case Kind::Loader: PutText(b, 8, "$LDR"); break;
    case Kind::IscsiSetup: PutText(b, 8, "$ISE"); break;
    case Kind::Iscsi: PutText(b, 8, "$iSCSI"); break;
    case Kind::Fcoe: PutText(b, 8, "$iFCoE"); break;
    case Kind::Pxe:
        Put16(b, 22, kUndi);
        PutText(b, kUndi, "UNDI");
        break;
    default: break;
    }
    Put16(b, 30, kPxeVersion);
    memcpy(b.data() + kPxeVersion, s.pxe, 3);
    Put16(b, 24, kPcir);
    PutText(b, kPcir, "PCIR");
    Put16(b, kPcir + 4, s.vendor);
    Put16(b, kPcir + 6, s.device);
    Put16(b, kPcir + 16, (uint16_t)(s.bytes / 512));
    Put16(b, kPcir + 18, s.revision);
    b[kPcir + 20] = s.kind == Kind::Fcode ? 1 : (s.kind == Kind::Uefi ? 3 : 0);
    b[kPcir + 21] = s.last ? 0x80 : 0;
    if (s.pnp) {
        Put16(b, 26, kPnp);
        PutText(b, kPnp, "$PnP");
        b[kPnp + 5] = 2;  // 32 bytes
        FixSum(b, 9, 32, kPnp);
    }
    if (s.kind != Kind::Uefi) {
        FixSum(b, 7, (size_t)b[2] * 512);
    }
    return b;
}
inline Bytes Image(Kind kind, uint32_t bytes) {
    ImageSpec s;
    s.kind = kind;
    s.bytes = bytes;
    return Image(s);
}

// A 74-byte CIVD record: "$CIV", version at 5, text length at 9, the text from 10; byte 4
// makes the bytes sum to 0 (pass `sum` false to leave a wrong checksum).
inline Bytes Civd(uint32_t version, const std::string& text, bool sum = true, uint8_t lengthByte = 0xFF) {
    Bytes b(74, 0);
    PutText(b, 0, "$CIV");
    Put32(b, 5, version);
    size_t n = text.size() < 64 ? text.size() : 63;
    b[9] = lengthByte != 0xFF ? lengthByte : (uint8_t)n;
    memcpy(b.data() + 10, text.data(), n);
    FixSum(b, 4, 74);
    if (!sum)
        b[4] ^= 0x01;
    return b;
}

// One device-table row of an FLB entry.
struct FlbDevice {
    uint16_t vendor = KOR_MAKER_VENDOR_ID;
    uint16_t device = 0x1593;
    uint16_t subVendor = 0xFFFF;
    uint16_t subDevice = 0xFFFF;
    uint16_t variant = 0xFFFF;
};

struct FlbSpec {
    uint32_t typeBits = 0x3;
    std::string name = "entry";
    uint8_t version[4] = {1, 2, 3, 0};
    std::vector<FlbDevice> devices = {FlbDevice{}};
    uint32_t comboMask = 0;    // byte 107 (PHY identifier of PHY NVM entries)
    uint8_t loaderFlag = 0;    // byte 115
    uint8_t buildVariant = 0;  // byte 116
};

// An FLB3 entry: header length 151 + 12 per device (the table ends with a zero row), the
// header bytes summing to 0, then the payload.
inline Bytes FlbEntry(const FlbSpec& s, const Bytes& payload) {
    uint32_t header = 151 + 12 * (uint32_t)s.devices.size();
    Bytes b(header, 0);
    PutText(b, 0, "FLB3");
    Put32(b, 4, header);
    Put32(b, 9, (uint32_t)payload.size());
    Put16(b, 13, KOR_MAKER_VENDOR_ID);
    PutText(b, 15, s.name.c_str());
    memcpy(b.data() + 95, s.version, 4);
    Put32(b, 99, s.typeBits);
    Put32(b, 107, s.comboMask);
    b[115] = s.loaderFlag;
    b[116] = s.buildVariant;
    for (size_t i = 0; i < s.devices.size(); ++i) {
        size_t at = 139 + 12 * i;
        Put16(b, at, s.devices[i].vendor);
        Put16(b, at + 2, s.devices[i].device);
        Put16(b, at + 4, s.devices[i].subVendor);
        Put16(b, at + 6, s.devices[i].subDevice);
        Put16(b, at + 8, s.devices[i].variant);
    }
    FixSum(b, 8, header);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline Bytes FlbEntry(uint32_t typeBits, const Bytes& payload, const std::vector<FlbDevice>& devices = {FlbDevice{}}) {
    FlbSpec s;
    s.typeBits = typeBits;
    s.devices = devices;
    return FlbEntry(s, payload);
}

// One 32-byte combo-rules record (vendor, device, subsystem vendor and device, mask A, mask B,
// flags); a list ends with a zero record.
inline Bytes ComboRecord(uint16_t device, uint32_t maskA, uint32_t flags, uint16_t subVendor = 0xFFFF,
                         uint16_t subDevice = 0xFFFF, uint16_t vendor = KOR_MAKER_VENDOR_ID) {
    Bytes b(32, 0);
    Put16(b, 0, vendor);
    Put16(b, 2, device);
    Put16(b, 4, subVendor);
    Put16(b, 6, subDevice);
    Put32(b, 8, maskA);
    Put32(b, 16, flags);
    return b;
}
inline Bytes ZeroRecord() { return Bytes(32, 0); }

// A signature record of kind 225 (944 bytes) whose length field says the signed option ROM
// ends at byte `end`.
inline Bytes Signature(uint32_t end, uint8_t fill = 0x5A) {
    Bytes b(944, fill);
    PutText(b, 0, "$CSS");
    Put32(b, 32, 225);
    Put32(b, 944 - 10, end / 2);
    return b;
}

}  // namespace zortest
