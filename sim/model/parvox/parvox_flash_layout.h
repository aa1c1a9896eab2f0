// The flash chip of a simulated Tqk or Vqh adapter as it leaves the factory: two 64 KB
// shadow-RAM banks at 0x000000 and 0x010000 (Vqh also a recovery bank at 0x020000), the
// factory settings, and two copies each of the NVM (2 MB), option ROM (1 MB) and netlist
// (256 KB) modules, all inside the first 8 MiB so that an 8 MiB chip holds the same image.
//
// Shadow-RAM words the layout fills: 0x00 control word 1 (bits 7:6 01 valid, 10 recovery;
// Tqk copy bits 5 NVM, 4 netlist, 3 option ROM; Vqh NVM copy index bits 3:2), 0x18 the NVM
// version (major bits 15:12, minor 7:0), 0x2D/0x2E ETrack, 0x2F and 0x3E two 512-word
// areas the checksum leaves out (VPD, PCIe ALT auto-load), 0x3F checksum, 0x40 the PFA,
// 0x42-0x47 module pointers and sizes in 4 KB units, 0x61/0x62 factory settings, 0x76
// control word 2 (Vqh netlist copy index bits 3:2, option-ROM copy index bits 7:6).
//
// A module copy carries a 1684-byte signature header: at the start of an NVM copy, at its
// end (size - 0x694) for the option ROM and the netlist. The header holds its length in
// dwords at bytes 4/6, the module size at 0x18, the security revision at 0x28, a loader id
// at 0x3C and the device id at 0x684. The NVM copy keeps its own shadow-RAM copy from word
// 864 (byte 1728).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/host.h"
#include "model/parvox/parvox_eeprom_image.h"

namespace hostsim {
class FlashStore;
}

namespace hostsim::parvox {

constexpr uint32_t kShadowRamWords = 0x8000;  // 64 KB
constexpr uint32_t kShadowRamBytes = kShadowRamWords * 2;
constexpr uint32_t kShadowRamSizeCode = 6;  // 512 << 6 words, 0xB6100 bits 7:5
constexpr uint32_t kShadowRamBank0 = 0x000000;
constexpr uint32_t kShadowRamBank1 = 0x010000;
constexpr uint32_t kShadowRamRecoveryBank = 0x020000;  // Vqh

// Shadow-RAM words beside the EEPROM words the earlier generations share
// (parvox_eeprom_image.h: version, ETrack, part number, checksum).
constexpr uint32_t kWordControl1 = 0x00;
constexpr uint32_t kWordVpdPointer = 0x2F;
constexpr uint32_t kWordAltPointer = 0x3E;
constexpr uint32_t kWordPfaPointer = 0x40;
constexpr uint32_t kWordNvmPointer = 0x42;
constexpr uint32_t kWordOromPointer = 0x44;
constexpr uint32_t kWordNetlistPointer = 0x46;
constexpr uint32_t kWordFactoryPointer = 0x61;
constexpr uint32_t kWordFactorySize = 0x62;
constexpr uint32_t kWordControl2 = 0x76;
constexpr uint32_t kChecksumExcludedWords = 512;

// Control word 1 marks.
constexpr uint16_t kBankMarkMask = 0xC0;
constexpr uint16_t kBankValid = 0x40;
constexpr uint16_t kBankRecovery = 0x80;
constexpr uint16_t kTqkNvmSecond = 0x20;
constexpr uint16_t kTqkNetlistSecond = 0x10;
constexpr uint16_t kTqkOromSecond = 0x08;

// The factory layout (byte offsets, sizes of one copy).
constexpr uint32_t kFactorySettingsAt = 0x040000;
constexpr uint32_t kFactorySettingsUnits = 1;
constexpr uint32_t kNvmModuleAt = 0x100000;
constexpr uint32_t kNvmModuleSize = 0x200000;
constexpr uint32_t kOromModuleAt = 0x500000;
constexpr uint32_t kOromModuleSize = 0x100000;
constexpr uint32_t kNetlistModuleAt = 0x700000;
constexpr uint32_t kNetlistModuleSize = 0x40000;
// Where the checksum-excluded areas and the PFA sit in the shadow RAM (words).
constexpr uint16_t kPfaAt = 0x0100;
constexpr uint16_t kVpdAt = 0x0600;
constexpr uint16_t kAltAt = 0x0800;

// Signature header of a module copy.
constexpr uint32_t kSignatureHeaderBytes = 0x694;
constexpr uint32_t kHeaderLengthAt = 4;  // dwords, low word at 4, high at 6
constexpr uint32_t kHeaderSizeAt = 0x18;
constexpr uint32_t kHeaderSrevAt = 0x28;
constexpr uint32_t kHeaderLoaderIdAt = 0x3C;
constexpr uint32_t kHeaderDeviceIdAt = 0x684;
constexpr uint32_t kNvmCopyShadowRamWord = 864;

// Netlist module: word 0 the module id, word 2 its length in words, word 3 bits 9:0 the
// node count N, N two-word nodes from word 6, then the 48-word identification block.
constexpr uint16_t kNetlistModuleId = 0x011B;

constexpr uint32_t kNetlistIdBlockWords = 48;

// The netlist's nodes: one node of the board's link topology.
struct TopologyNode {
    uint8_t type;
    uint8_t index;
    uint8_t partNumber;
    uint16_t handle;
};
// The board of the simulated parts (placeholders): the PHY, the I2C bus of the module
// cage, the port LED and the temperature sensor.
constexpr TopologyNode kTopology[] = {
    {0x06, 0, 0x31, 0x0100}, {0x01, 0, 0x00, 0x0101}, {0x40, 0, 0x02, 0x0102}, {0x07, 0, 0x05, 0x0103}};
constexpr uint32_t kNetlistNodes = sizeof(kTopology) / sizeof(kTopology[0]);

// PFA TLV types.
constexpr uint16_t kTlvPfaChecksum = 0x3F;
constexpr uint16_t kTlvPba = 0x16;
constexpr uint16_t kTlvPortMacs = 0x10F;
constexpr uint16_t kTlvSerialMac = 0x133;
constexpr uint16_t kTlvMinSrev = 0x130;
constexpr uint16_t kTlvNetlistMinSrev = 0x146;
constexpr uint16_t kTlvVpd = 0x2F;
constexpr uint32_t kPortMacEntries = 4;
constexpr uint32_t kFactorySettingsHeaderWords = 16;

// What the factory image carries (placeholders: the product's own values are not given).
constexpr uint16_t kFactoryNvmVersion = 0x4028;  // 4.40
constexpr uint32_t kFactoryEtrackHigh = 0x8000;
constexpr uint32_t kFactorySrev = 1;
constexpr uint32_t kFactoryLoaderId = 0x0001000A;
constexpr uint16_t kFactoryNetlistVersion[4] = {0x0002, 0x0001, 0x0030, 0x0000};
constexpr char kFactoryPba[] = "K12345-001";
constexpr uint32_t kFactoryOromComboVersion = 0x01020300;  // 1.515.0

// A module of the chip: the pointer word of the shadow RAM that places it, and its size word.
struct ModuleArea {
    uint32_t pointerWord;
    uint32_t sizeWord;
};

// The byte offset a pointer word gives: bit 15 set counts 4 KB units, clear counts words.
uint32_t pointerOffset(uint16_t word);

// The copy of the module at `pointerWord` (0x42, 0x44, 0x46) that the control words of `sr`
// make active: Tqk's bits 5/4/3 of control word 1 (0 or 1), Vqh's copy indexes (0 to 3).
uint32_t activeCopyIndex(const uint16_t* sr, uint32_t pointerWord, bool vqh);

// Writes the factory image onto the chip (Vqh: with the recovery bank).
void writeFactoryFlash(FlashStore& flash, const FunctionDescription& description, bool vqh);
// What an update image changes of the factory image (unset: the factory's own).
struct ImageVersions {
    std::optional<uint32_t> etrack;
    std::optional<uint16_t> nvmVersion;
    std::optional<uint16_t> mapVersion;  // word 0x29
    std::optional<uint32_t> nvmSrev;
    std::optional<uint32_t> oromSrev;
    std::optional<uint32_t> netlistSrev;
    std::optional<uint32_t> oromVersion;                    // the option ROM's CIVD combo version
    std::optional<std::array<uint16_t, 4>> netlistVersion;  // the netlist identification block's
    std::optional<std::array<uint8_t, 3>> pxeVersion;       // the option ROM's PXE image's
    std::optional<std::array<uint8_t, 3>> uefiVersion;      // and its UEFI image's
};
// The netlist version given, else the factory's.
inline std::array<uint16_t, 4> factoryNetlistOr(const std::optional<std::array<uint16_t, 4>>& given) {
    return given.value_or(std::array<uint16_t, 4>{kFactoryNetlistVersion[0], kFactoryNetlistVersion[1],
                                                  kFactoryNetlistVersion[2], kFactoryNetlistVersion[3]});
}
// The factory image with `versions`, handed to `put` as the areas it fills (the rest of
// the chip stays erased).
using FlashWriter = std::function<void(uint32_t offset, const void* data, uint32_t length)>;
void writeFactoryImage(const FlashWriter& put, const FunctionDescription& description, bool vqh,
                       const ImageVersions& versions);
// The factory shadow RAM (bank 0's content).
std::vector<uint16_t> factoryShadowRam(const FunctionDescription& description, bool vqh);

// Shadow-RAM checksum rules: the 16-bit sum of every word but the checksum word and the
// two 512-word areas that words 0x2F and 0x3E point to.
uint16_t shadowRamSum(const uint16_t* words, uint32_t count);
// The checksum word that makes the rule hold.
uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count);

// Sets the PFA checksum record (0x3F) so that the PFA at `pfaAt` sums to 0xBABA.
void setPfaChecksum(std::vector<uint16_t>& sr, uint16_t pfaAt);

// The PFA's TLV of `type`: the word index of its length word in the shadow RAM (0: none).
uint32_t findPfaTlv(const uint16_t* words, uint32_t count, uint16_t type);

}  // namespace hostsim::parvox
