// The flash layout of the 100-gigabit adapters and the factory image the simulated adapter
// leaves the factory with. The same layout holds on the chip and in a full image file.
//
//   0x000000  shadow RAM bank 0 (64 KB; the factory image makes it the valid one)
//   0x010000  shadow RAM bank 1 (64 KB; erased)
//   0x020000  NVM module, two banks of 2 MB (pointer word 0x42, size word 0x43, bit 0x20)
//   0x420000  Option ROM module, two banks of 1 MB (0x44, 0x45, bit 0x08)
//   0x620000  netlist module, two banks of 256 KB (0x46, 0x47, bit 0x10)
//   0x6A0000  factory-settings area, 16 KB (words 0x61, 0x62); its PFA starts 16 words in
//   the rest of the chip (up to 8 or 16 MB) is erased
//
// Shadow RAM words: 0x00 control (bits 7:6 = 01 valid; bank bits 0x20 NVM, 0x08 Option ROM,
// 0x10 netlist), 0x18 NVM version, 0x29 map version, 0x2D/0x2E ETrack, 0x2F VPD pointer,
// 0x3E alternate auto-load pointer (512-word areas left out of the checksum), 0x3F
// checksum (0xBABA minus the sum of the other counted words), 0x40 PFA pointer, 0x42-0x47
// module pointers and sizes, 0x61/0x62 factory settings. The PFA holds the TLVs listed in
// buildShadowRam(). Every module carries a CSS header (size by shared MAC type) with the
// module size at 24, the security revision at 40 and the module id at 60; it starts the NVM
// module and ends the Option ROM and netlist modules.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_topology_image.h"

namespace hostsim::vexa {

constexpr uint32_t kShadowRamBank1 = 0x10000;
constexpr uint32_t kShadowRamBytes = 0x10000;
constexpr uint32_t kShadowRamWords = kShadowRamBytes / 2;

// Shadow RAM words.
constexpr uint32_t kSrControl = 0x00;
constexpr uint32_t kSrNvmVersion = 0x18;
constexpr uint32_t kSrMapVersion = 0x29;
constexpr uint32_t kSrEtrackLow = 0x2D;
constexpr uint32_t kSrEtrackHigh = 0x2E;
constexpr uint32_t kSrVpdPointer = 0x2F;
constexpr uint32_t kSrAltAutoloadPointer = 0x3E;
constexpr uint32_t kSrChecksum = 0x3F;
constexpr uint32_t kSrPfaPointer = 0x40;
constexpr uint32_t kSrFactorySettingsPointer = 0x61;
constexpr uint32_t kSrFactorySettingsSize = 0x62;
constexpr uint16_t kSrChecksumBase = 0xBABA;
constexpr uint32_t kSrExcludedAreaWords = 512;

// Module type ids of the NVM commands (the pointer word numbers) and the PFA TLVs that the
// commands also address as modules.
constexpr uint16_t kModuleFlat = 0;
constexpr uint16_t kModuleNvm = 0x42;
constexpr uint16_t kModuleOrom = 0x44;
constexpr uint16_t kModuleNetlist = 0x46;
constexpr uint16_t kModuleMinSrev = 0x130;
constexpr uint16_t kModuleNetlistMinSrev = 0x146;

// PFA TLV types.
constexpr uint16_t kTlvPortMacs = 0x10F;
constexpr uint16_t kTlvManagementMacs = 0x110;
constexpr uint16_t kTlvHlpMacs = 0x11E;
constexpr uint16_t kTlvSerialMac = 0x133;
constexpr uint16_t kTlvImageChecksum = 0x3F;
constexpr uint16_t kTlvMinSrev = 0x130;
constexpr uint16_t kTlvNetlistMinSrev = 0x146;
constexpr uint16_t kTlvPba = 0x16;
constexpr uint16_t kTlvLinkOverride = 0x134;
constexpr uint16_t kTlvFwLogDefaults = 0x11D;
constexpr uint16_t kTlvLldpAgent = 0x129;

struct ModuleGeometry {
    uint16_t pointerWord;  // 0x42, 0x44, 0x46 (also the module type id)
    uint16_t bankBit;      // in the control word
    uint32_t firstBank;    // bytes
    uint32_t bankSize;     // bytes
};
// NVM, Option ROM, netlist, in that order.
extern const std::array<ModuleGeometry, 3> kFactoryModules;
const ModuleGeometry* factoryModule(uint16_t pointerWord);
constexpr uint32_t kFactorySettingsArea = 0x6A0000;
constexpr uint32_t kFactorySettingsBytes = 0x4000;

// The CSS header by shared MAC type (6: 916 bytes, 3: 1684, else 660).
struct CssLayout {
    uint32_t size;
    uint32_t keyOffset, keyLength;    // 0 length: no key
    uint32_t hashOffset, hashLength;  // 0 length: no hash
    uint32_t blankIdOffset;
};
CssLayout cssLayout(uint32_t sharedMacType);
constexpr uint32_t kCssModuleSize = 24;  // module size in dwords
constexpr uint32_t kCssSecurityRevision = 40;
constexpr uint32_t kCssModuleId = 60;
constexpr uint32_t kCssNetlistId = 8;
// Where the shadow-RAM copy starts in an NVM bank: the header length in words (2 x (the
// words at bytes 4 and 6) + 8) rounded up to 32 words.
uint32_t nvmModuleWordsBeforeCopy(uint32_t sharedMacType);

// Versions and revisions a factory image carries (and an update image may change).
struct ImageVersions {
    uint16_t nvmVersion = 0x4028;  // 4.28
    uint16_t mapVersion = 0x2011;
    uint32_t etrack = 0x80018A5Cu;
    uint32_t oromVersion = 0x01020300;  // combo version; the low byte takes the device id
    std::array<uint32_t, 4> netlistVersion = {0x00000001, 0x00000004, 0x00000002, 0x00000003};
    uint32_t nvmSrev = 1, oromSrev = 1, netlistSrev = 1;
    OptionRomVersions oromParts;  // the option ROM's PXE and UEFI images
};

struct FactoryImageOptions {
    uint16_t deviceId = 0x1592;
    uint32_t sharedMacType = 2;
    std::array<uint8_t, 6> mac{};  // the function's MAC address (port 0)
    std::string pba = "K91258-000";
    uint32_t flashSize = 16u << 20;
    ImageVersions versions;
    // Modules (0x4000 NVM, 0x80 Option ROM, 0x2000 netlist) whose banks stay erased.
    uint32_t blankModules = 0;
    // Switch-mode parts other than the QRKM ones carry no Option ROM: its pointer and size
    // words are 0.
    bool optionRom = true;
    // The external PHY's firmware as an NVM image may carry it (vexa_topology_image.h).
    std::optional<TopologyImage> topologyImage;
};

// One run of bytes of an image at a flash offset.
struct ImagePiece {
    uint32_t offset;
    std::vector<uint8_t> bytes;
};

// The CSS header that ends (Option ROM, netlist) or starts (NVM) the module whose pointer
// word is given, as the factory image carries it.
std::vector<uint8_t> moduleCssHeader(const FactoryImageOptions& options, uint16_t pointerWord);

// The pieces of a factory image (everything else erased).
std::vector<ImagePiece> buildFactoryImage(const FactoryImageOptions& options);
// The whole image as a file holds it (flashSize bytes, 0xFF where nothing is written).
std::vector<uint8_t> flattenImage(const std::vector<ImagePiece>& pieces, uint32_t flashSize);
// The 64 KB shadow RAM of the factory image, before its checksum word is set.
std::vector<uint16_t> buildShadowRam(const FactoryImageOptions& options);

// 0xBABA minus the 16-bit sum of every word but the checksum word and the two 512-word
// areas named by the VPD and alternate auto-load pointers.
uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count);
// Word offset of a PFA TLV's length word (its type word + 1) in a shadow RAM; false when the
// PFA or the TLV is missing or runs past the shadow RAM.
bool findPfaTlv(const uint16_t* words, uint32_t count, uint16_t type, uint32_t* lengthWord, uint16_t* length);
// Byte offset of a pointer word's target: bit 15 set (bits 14:0) x 4 KB, else x 2.
uint32_t pointerBytes(uint16_t value);
// The MAC of entry `index` of a table: the function's MAC plus `base + index` (48-bit sum).
std::array<uint8_t, 6> derivedMac(const std::array<uint8_t, 6>& mac, uint32_t add);

}  // namespace hostsim::vexa
