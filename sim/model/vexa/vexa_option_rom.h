// The option ROM the simulated 100-gigabit adapter leaves the factory with: a chain of PCI
// expansion-ROM images (a legacy PXE boot agent, then a UEFI x64 driver, the last image of the
// chain) with the CIVD record on the next 512-byte boundary after the chain; and FLB files
// carrying such images for update tests and tools.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/vexa/vexa_pfa_settings.h"

namespace hostsim::vexa {

// The three-part versions of the components (PXE major and minor 0-15, UEFI major and minor
// 0-15, builds 0-99 for UEFI, whose build is kept as two BCD digits).
struct OptionRomVersions {
    uint8_t pxe[3] = {2, 4, 16};
    uint8_t uefi[3] = {1, 7, 21};
    // A VPD template entry (VPD_DATA) of this version follows the CIVD record when set.
    bool vpdTemplate = false;
    uint8_t vpdTemplateVersion[3] = {2, 0, 0};
};

constexpr uint32_t kOromUnit = 512;
constexpr uint32_t kCivdRecordBytes = 74;
// Sizes of the factory images, in 512-byte units.
constexpr uint32_t kPxeImageUnits = 8;
constexpr uint32_t kUefiImageUnits = 16;

// One legacy PXE image: 55 AA, size byte, checksum over the image at byte 7, the UNDI
// structure (word 22), the PCI data structure (word 24: the maker's vendor id, the device id,
// length, code revision = the version in its 16-bit form, code type 0), the PnP header (word
// 26) and the 3-byte version (word 30).
std::vector<uint8_t> buildPxeImage(uint16_t deviceId, const uint8_t version[3], bool last);
// One UEFI x64 image: 55 AA, 0x0EF1 at 4, machine 0x8664 at 10, the PCI data structure with
// code type 3 and the version's build as two BCD digits in the low byte of the code revision.
std::vector<uint8_t> buildUefiImage(uint16_t deviceId, const uint8_t version[3], bool last);
// A CIVD record: "$CIV", byte 4 making the 74 bytes sum to 0, the combo version at 5, the text
// length at 9 and the text from 10; the rest of the name area is 0.
std::vector<uint8_t> buildCivdRecord(uint32_t comboVersion, const char* text);
// The factory option ROM: PXE, UEFI (last), then the CIVD record.
std::vector<uint8_t> buildFactoryOptionRom(uint16_t deviceId, uint32_t comboVersion,
                                           const OptionRomVersions& versions = {});
// The combo version of the CIVD record on the first 512-byte step of an option-ROM bank of
// `bankSize` bytes, read through `read` (offset in the bank, bytes, length); 0 without one.
uint32_t findCivdVersion(const std::function<void(uint32_t, void*, uint32_t)>& read, uint32_t bankSize);

}  // namespace hostsim::vexa

namespace hostsim::vexa {

// The NVM feature that enables a function's option ROM (kFeatureOromEnable): field
// (PF << 8) | 0x17, one 6-byte element {field, 0, 1 enabled / 2 disabled}.
constexpr uint16_t kOromEnabled = 1;
constexpr uint16_t kOromDisabled = 2;
// The firmware's answer to an NVM configuration read of that field: the element written into
// `buffer` (when it has room) and 1 returned; 0 for any other field.
uint16_t answerOptionRomFeature(uint16_t field, bool optionRom, std::vector<uint8_t>& buffer);

}  // namespace hostsim::vexa

namespace hostsim::vexa {

// FLB files (the maker's option-ROM package format): entries placed back to back, each an
// "FLB3" header (length at 4, header checksum at 8, payload length at 9, vendor at 13, name at
// 15, version at 95 as major, minor and a 16-bit build, type bits at 99, the device table from
// 139 in 12-byte rows ended by an all-zero row) followed by its payload.
constexpr uint32_t kFlbTypePxe = 0x3;
constexpr uint32_t kFlbTypeUefiX64 = 0x8;
constexpr uint32_t kFlbTypeComboRules = 0x100;
constexpr uint32_t kFlbTypeCivd = 0x1000;
// One entry; `deviceIds` empty gives a table with no rows (every device).
std::vector<uint8_t> buildFlbEntry(uint32_t typeBits, const std::string& name, const uint8_t version[3],
                                   const std::vector<uint16_t>& deviceIds, const std::vector<uint8_t>& payload);
// The FLB file of an option-ROM package for a device id: combo rules that allow PXE with
// UEFI x64, the PXE and the UEFI image of the given versions, and the CIVD record of the
// combo version. What `hostsim image` writes for an option-ROM update.
std::vector<uint8_t> buildOptionRomFlb(uint16_t deviceId, uint32_t comboVersion,
                                       const OptionRomVersions& versions = {});

constexpr uint32_t kFlbTypeVpdData = 0x800000;
// The template records of a VPD_DATA entry (length, action, field type, keyword, text): "V1"
// the PXE version and "V2" the UEFI version ("PXE 2.4.16"), read-only fields modified or
// created; from version 2 on also "V3", the device's NVM version ("NVM 1.64"), read-write.
std::vector<uint8_t> buildVpdTemplateData(const uint8_t version[3]);

}  // namespace hostsim::vexa
