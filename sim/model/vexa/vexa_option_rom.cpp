// The simulated adapter's option-ROM images and its factory option-ROM chain.
#include "model/vexa/vexa_option_rom.h"

#include <cstring>
#include <string>

#include "kor_types.h"

namespace hostsim::vexa {

namespace {

// The fixed offsets keep the structures apart: the 24-byte PCIR ends at 0x58, UNDI with its stated
// length of 0x16 ends at 0x76, the PnP header fills 0x80 to 0x9F, and the version follows at 0xA0.
// Check for overlap before moving or growing one of them.
constexpr uint32_t kPcirAt = 0x40;  // PCI data structure
constexpr uint32_t kPcirBytes = 24;
constexpr uint32_t kUndiAt = 0x60;  // UNDI structure of the PXE image
constexpr uint32_t kPnpAt = 0x80;   // PnP expansion header of the PXE image
constexpr uint32_t kPnpBytes = 32;  // 2 x 16
constexpr uint32_t kVersionAt = 0xA0;
constexpr uint8_t kCodeTypeLegacy = 0;
constexpr uint8_t kCodeTypeEfi = 3;
constexpr uint8_t kLastImage = 0x80;
constexpr uint16_t kEfiMachineX64 = 0x8664;

// Stores the low byte first whatever the host's byte order, and works at odd offsets such as the
// FLB fields at 9 and 97. There is no bounds check, so the caller must have sized the vector past
// `at + 1`.
void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, (uint16_t)v);
    put16(b, at + 2, (uint16_t)(v >> 16));
}

// Adds up modulo 256. The builders store 0x100 minus this sum in a byte that was still 0 when
// summed, which brings the whole range to 0; a sum of 0 gives 0x100, which the cast turns into 0.
uint8_t sumOf(const std::vector<uint8_t>& b, uint32_t from, uint32_t length) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = (uint8_t)(sum + b[from + i]);
    }
    return sum;
}

// The image frame both kinds share: signature, size, the PCI data structure.
std::vector<uint8_t> imageFrame(uint32_t units, uint16_t deviceId, uint16_t revision, uint8_t codeType, bool last) {
    // Everything not written here stays 0, and the checksum steps of the PXE image rely on that.
    // `units` must fit the single size byte at 2: 8 units make 4096 bytes, 16 make 8192.
    std::vector<uint8_t> b(units * kOromUnit, 0);
    b[0] = 0x55;
    b[1] = 0xAA;
    b[2] = (uint8_t)units;
    put16(b, 24, (uint16_t)kPcirAt);
    memcpy(&b[kPcirAt], "PCIR", 4);
    put16(b, kPcirAt + 4, KOR_MAKER_VENDOR_ID);
    put16(b, kPcirAt + 6, deviceId);
    put16(b, kPcirAt + 10, (uint16_t)kPcirBytes);
    b[kPcirAt + 13] = 0x02;  // class code: network controller, Ethernet
    put16(b, kPcirAt + 16, (uint16_t)units);
    put16(b, kPcirAt + 18, revision);
    b[kPcirAt + 20] = codeType;
    // Exactly one image of a chain should carry this flag, the final one; the callers choose it
    // through `last`.
    b[kPcirAt + 21] = last ? kLastImage : 0;
    return b;
}

}  // namespace

std::vector<uint8_t> buildPxeImage(uint16_t deviceId, const uint8_t version[3], bool last) {
    // Packs major and minor into one nibble each and the build into the low byte, so 2.4.16
    // becomes 0x2410. A major or minor above 15 loses its upper bits in this word, while the
    // 3-byte copy at kVersionAt keeps them.
    const uint16_t revision = (uint16_t)(((version[0] & 0xF) << 12) | ((version[1] & 0xF) << 8) | version[2]);
    std::vector<uint8_t> b = imageFrame(kPxeImageUnits, deviceId, revision, kCodeTypeLegacy, last);
    put16(b, 22, (uint16_t)kUndiAt);
    memcpy(&b[kUndiAt], "UNDI", 4);
    b[kUndiAt + 4] = 0x16;  // structure length
    put16(b, 26, (uint16_t)kPnpAt);
    memcpy(&b[kPnpAt], "$PnP", 4);
    b[kPnpAt + 4] = 0x01;  // structure revision
    b[kPnpAt + 5] = (uint8_t)(kPnpBytes / 16);
    // The PnP header has its own checksum, taken while its byte 9 is still 0 and after its other
    // fields are in place.
    b[kPnpAt + 9] = (uint8_t)(0x100 - sumOf(b, kPnpAt, kPnpBytes));
    put16(b, 30, (uint16_t)kVersionAt);
    memcpy(&b[kVersionAt], version, 3);
    // This must stay the last write: the sum covers the complete image, including the PnP checksum
    // and the version bytes, so a later change to any byte would make it wrong.
    b[7] = (uint8_t)(0x100 - sumOf(b, 0, (uint32_t)b.size()));
    return b;
}

std::vector<uint8_t> buildUefiImage(uint16_t deviceId, const uint8_t version[3], bool last) {
    // Writes the build as two decimal digits, one per nibble: 21 gives 0x21, so version 1.7.21 has
    // the revision 0x1721. The PXE image keeps its build in plain binary instead. Builds above 99
    // do not fit two digits.
    const uint8_t bcd = (uint8_t)(((version[2] / 10) << 4) | (version[2] % 10));
    const uint16_t revision = (uint16_t)(((version[0] & 0xF) << 12) | ((version[1] & 0xF) << 8) | bcd);
    std::vector<uint8_t> b = imageFrame(kUefiImageUnits, deviceId, revision, kCodeTypeEfi, last);
    put16(b, 2, (uint16_t)kUefiImageUnits);  // initialisation size
    // The four bytes from 4 to 7 belong to this signature, so byte 7 cannot hold an image checksum
    // as it does in the PXE image.
    put32(b, 4, 0x0EF1);
    put16(b, 8, 0x000B);  // boot-service driver
    put16(b, 10, kEfiMachineX64);
    put16(b, 14, 0x0200);  // start of the driver image
    // A recognisable driver body: the PE signature where the image begins.
    b[0x200] = 'M';
    b[0x201] = 'Z';
    return b;
}

std::vector<uint8_t> buildCivdRecord(uint32_t comboVersion, const char* text) {
    std::vector<uint8_t> civd(kCivdRecordBytes, 0);
    memcpy(civd.data(), "$CIV", 4);
    put32(civd, 5, comboVersion);
    // At most 31 characters are kept, filling bytes 10 to 40. The length byte holds the shortened
    // length, so it agrees with the text that is really stored.
    const size_t length = std::min<size_t>(strlen(text), 31);
    civd[9] = (uint8_t)length;
    memcpy(&civd[10], text, length);
    // Byte 4 makes the record sum to 0: the readers leave it alone, and the name area keeps its
    // last word (72) at 0, which an FLB reader requires.
    civd[4] = (uint8_t)(0x100 - sumOf(civd, 0, kCivdRecordBytes));
    return civd;
}

std::vector<uint8_t> buildFactoryOptionRom(uint16_t deviceId, uint32_t comboVersion,
                                           const OptionRomVersions& versions) {
    std::vector<uint8_t> rom = buildPxeImage(deviceId, versions.pxe, false);
    // The UEFI image carries the last-image flag and the PXE image before it does not, so a walk
    // along the chain goes on past the first image and stops after the second.
    const std::vector<uint8_t> uefi = buildUefiImage(deviceId, versions.uefi, true);
    rom.insert(rom.end(), uefi.begin(), uefi.end());
    // The middle part is the 16 bits between the top and bottom bytes, printed in decimal:
    // 0x01020304 becomes "1.515.4".
    const std::string text = std::to_string(comboVersion >> 24) + "." + std::to_string((comboVersion >> 8) & 0xFFFF) +
                             "." + std::to_string(comboVersion & 0xFF);
    const std::vector<uint8_t> civd = buildCivdRecord(comboVersion, text.c_str());
    // With 4096 bytes of PXE and 8192 of UEFI the record starts at 0x3000, a multiple of
    // kOromUnit. findCivdVersion looks only at such multiples, so image sizes must remain whole
    // units.
    rom.insert(rom.end(), civd.begin(), civd.end());  // the chain ends on a 512-byte boundary
    return rom;
}

uint32_t findCivdVersion(const std::function<void(uint32_t, void*, uint32_t)>& read, uint32_t bankSize) {
    // The bound asks for room for a whole record, so a bank under 74 bytes is never read and the
    // result is 0. The first matching signature ends the search.
    for (uint32_t at = 0; at + kCivdRecordBytes <= bankSize; at += kOromUnit) {
        char signature[4] = {};
        read(at, signature, 4);
        if (memcmp(signature, "$CIV", 4) == 0) {
            uint32_t version = 0;
            // The four bytes land directly in the integer, which gives the value buildCivdRecord
            // stored on a little-endian host. A record whose version is 0 looks the same to the
            // caller as no record.
            read(at + 5, &version, 4);
            return version;
        }
    }
    return 0;
}

}  // namespace hostsim::vexa

namespace hostsim::vexa {

uint16_t answerOptionRomFeature(uint16_t field, bool optionRom, std::vector<uint8_t>& buffer) {
    // Only the low byte selects the feature; the high byte, the function number, may be anything.
    // A buffer that is too short gets the same 0 as a foreign field and is left untouched.
    if ((field & 0xFF) != kFeatureOromEnable || buffer.size() < 6) {
        return 0;
    }
    // Echoes the complete field, function number included: 0x0217 with the option ROM enabled
    // yields the bytes 17 02 00 00 01 00.
    put16(buffer, 0, field);
    put16(buffer, 2, 0);
    put16(buffer, 4, optionRom ? kOromEnabled : kOromDisabled);
    return 1;
}

}  // namespace hostsim::vexa

namespace hostsim::vexa {

namespace {

constexpr uint32_t kFlbDeviceTable = 139;
constexpr uint32_t kFlbDeviceRow = 12;
constexpr uint32_t kFlbNameSize = 80;
constexpr uint16_t kFlbAny = 0xFFFF;
constexpr uint32_t kComboRecordBytes = 32;
constexpr uint32_t kComboReplacesDefaults = 0x2;

}  // namespace

std::vector<uint8_t> buildFlbEntry(uint32_t typeBits, const std::string& name, const uint8_t version[3],
                                   const std::vector<uint16_t>& deviceIds, const std::vector<uint8_t>& payload) {
    // The extra row is never filled and so becomes the all-zero end of the device table. The
    // header takes 151 bytes without device ids and 163 with one.
    const uint32_t header = kFlbDeviceTable + kFlbDeviceRow * ((uint32_t)deviceIds.size() + 1);
    std::vector<uint8_t> b(header, 0);
    memcpy(b.data(), "FLB3", 4);
    put32(b, 4, header);
    put32(b, 9, (uint32_t)payload.size());
    put16(b, 13, KOR_MAKER_VENDOR_ID);
    // Copies at most 79 of the 80 name bytes, so the name always ends in a 0 and cannot run into
    // the version at 95.
    memcpy(&b[15], name.c_str(), std::min<size_t>(name.size(), kFlbNameSize - 1));
    b[95] = version[0];
    b[96] = version[1];
    put16(b, 97, version[2]);
    put32(b, 99, typeBits);
    for (size_t i = 0; i < deviceIds.size(); ++i) {
        const uint32_t at = kFlbDeviceTable + kFlbDeviceRow * (uint32_t)i;
        put16(b, at, KOR_MAKER_VENDOR_ID);
        put16(b, at + 2, deviceIds[i]);
        put16(b, at + 4, kFlbAny);
        put16(b, at + 6, kFlbAny);
        put16(b, at + 8, kFlbAny);  // any build variant
    }
    // Covers the header only, and must come after every header field and before the payload is
    // appended. Code that patches a finished header has to compute this byte again.
    b[8] = (uint8_t)(0x100 - sumOf(b, 0, header));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

std::vector<uint8_t> buildOptionRomFlb(uint16_t deviceId, uint32_t comboVersion, const OptionRomVersions& versions) {
    std::vector<uint8_t> rules(2 * kComboRecordBytes, 0);  // one rule and the end record
    put16(rules, 0, KOR_MAKER_VENDOR_ID);
    put16(rules, 2, deviceId);
    put16(rules, 4, kFlbAny);
    put16(rules, 6, kFlbAny);
    // Both type values are combined into one mask, 0x3 | 0x8 = 0xB, so the single rule describes
    // the pair of images packaged below.
    put32(rules, 8, kFlbTypePxe | kFlbTypeUefiX64);
    put32(rules, 16, kComboReplacesDefaults);
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t civdVersion[3] = {(uint8_t)(comboVersion >> 24), (uint8_t)(comboVersion >> 8), (uint8_t)comboVersion};
    const std::string text = std::to_string(comboVersion >> 24) + "." + std::to_string((comboVersion >> 8) & 0xFFFF) +
                             "." + std::to_string(comboVersion & 0xFF);
    std::vector<uint8_t> flb = buildFlbEntry(kFlbTypeComboRules, "combo rules", none, {}, rules);
    // Entries are appended in this order, after the rules. The PXE image is built as not last and
    // the UEFI image as last, as in the factory chain. The CIVD entry has no device ids and
    // therefore applies to every device.
    for (const std::vector<uint8_t>& entry :
         {buildFlbEntry(kFlbTypePxe, "PXE", versions.pxe, {deviceId}, buildPxeImage(deviceId, versions.pxe, false)),
          buildFlbEntry(kFlbTypeUefiX64, "UEFI x64", versions.uefi, {deviceId},
                        buildUefiImage(deviceId, versions.uefi, true)),
          buildFlbEntry(kFlbTypeCivd, "civd.bin", civdVersion, {}, buildCivdRecord(comboVersion, text.c_str()))}) {
        flb.insert(flb.end(), entry.begin(), entry.end());
    }
    if (versions.vpdTemplate) {
        const std::vector<uint8_t> entry = buildFlbEntry(kFlbTypeVpdData, "VPD template", versions.vpdTemplateVersion,
                                                         {deviceId}, buildVpdTemplateData(versions.vpdTemplateVersion));
        flb.insert(flb.end(), entry.begin(), entry.end());
    }
    return flb;
}

// Produces records back to back with no terminator, so a reader must step by their length words.
// The texts are stored as templates: the names after the format string, such as pxe.major, are not
// replaced here.
std::vector<uint8_t> buildVpdTemplateData(const uint8_t version[3]) {
    struct Record {
        uint8_t type;
        const char* keyword;
        const char* text;
    };
    std::vector<Record> records = {{4, "V1", "\"PXE %d.%d.%d\", pxe.major, pxe.minor, pxe.build"},
                                   {4, "V2", "\"UEFI %d.%d.%d\", efix64.major, efix64.minor, efix64.build"}};
    if (version[0] >= 2) {
        records.push_back({5, "V3", "\"NVM %d.%02x\", nvmversion.major, nvmversion.minor"});
    }
    std::vector<uint8_t> data;
    for (const Record& record : records) {
        const std::string text = record.text;
        // The length includes the 6 bytes in front of the text. The V1 text has 47 characters, so
        // its record is 53 bytes and begins 35 00 02 04, followed by the keyword.
        const size_t length = 6 + text.size();
        data.push_back((uint8_t)length);
        data.push_back((uint8_t)(length >> 8));
        data.push_back(2);  // modify the field, create it when that fails
        data.push_back(record.type);
        data.push_back((uint8_t)record.keyword[0]);
        data.push_back((uint8_t)record.keyword[1]);
        data.insert(data.end(), text.begin(), text.end());
    }
    return data;
}

}  // namespace hostsim::vexa
