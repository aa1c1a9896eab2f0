// The NVM that the manageability firmware of Tqe, TQF_x and TQF_a owns: a 2 MiB flash whose
// first two 16-KB blocks are the shadow-RAM banks (bank 0 at 0, bank 1 at 0x4000) and whose
// modules the shadow RAM names by pointer words in 4-KB units (bit 15 set):
//
//   module                 pointer word  offset    size
//   7  option ROM          0x05          0x10000   word 0x41 x 4 KB (absent with word 0x10 bit 11)
//   9  PHY firmware        0x04          0x50000   word 0x41 x 4 KB (Tqe only)
//   12 configuration data  0x4D          0x08000   2 KB
//   21 EMP image           0x3A          0x90000   word 0x41 x 4 KB, firmware version at +0x290
//   30 free area (and 22)  0x40          0xD0000   word 0x41 x 4 KB
//
// Word 0x41 is 0x40 (256 KB); the low byte of word 0 is 0x40 (a valid bank). The signed modules (7, 9, 21) carry a 660-byte header: module
// size at +24, security revision at +40, LAD module id at +60, key area (260 bytes) at +128,
// device id at +644; the option ROM's header is its last 660 bytes. Tqe keeps the minimum
// security revisions of modules 9, 7 and 21 in shadow-RAM words 0x46/0x47, 0x48/0x49 and
// 0x4A/0x4B (low word first). The shadow-RAM checksum (word 0x3F) follows the generation's
// rule: 0xBABA minus the sum of words 0x00-0x41 without 0x3F and of the sections that pointer
// words 0x02, 0x03 and 0x06-0x0E name (0x06: 0x24 words, 0x07 and 0x08: 8 words, the others
// their length word's count after it).
#pragma once

#include <cstdint>
#include <vector>

#include "model/parvox/parvox_identity.h"

namespace hostsim::parvox {

constexpr uint32_t kTqeFlashBytes = 0x200000;
constexpr uint32_t kTqeBankBytes = 0x4000;
constexpr uint32_t kTqeSectorBytes = 0x1000;
constexpr uint16_t kTqeModuleUnits = 0x40;
constexpr uint32_t kTqeConfigurationBytes = 0x800;  // module 12
constexpr uint32_t kTqeSignedHeaderBytes = 660;
constexpr uint32_t kTqeHeaderSize = 24;
constexpr uint32_t kTqeHeaderSrev = 40;
constexpr uint32_t kTqeHeaderLadId = 60;
constexpr uint32_t kTqeHeaderKey = 128;
constexpr uint32_t kTqeHeaderKeyBytes = 260;
constexpr uint32_t kTqeHeaderDeviceId = 644;
constexpr uint32_t kTqeFirmwareVersionAt = 0x290;
constexpr uint32_t kTqeWordModuleSize = 0x41;
constexpr uint32_t kTqeWordMinSrev = 0x46;  // the first of the three pairs
// The low word of a signed module's minimum security revision on Tqe (the high word follows).
constexpr uint32_t tqeMinSrevWord(uint32_t module) { return module == 9 ? 0x46 : module == 7 ? 0x48 : 0x4A; }
// TQF_a's feature configuration: word 0x49 points (in words) at a length word and that many
// words of {feature id, value} pairs; word 0x4E at the immediate fields, a size word and
// {field id, value} pairs. Neither is covered by the checksum.
constexpr uint32_t kTqfWordFeatureList = 0x49;
constexpr uint32_t kTqfWordImmediateFields = 0x4E;
constexpr uint16_t kTqfFeatureListAt = 0x400;
constexpr uint16_t kTqfImmediateFieldsAt = 0x420;
struct TqfFeature {
    uint16_t id;
    uint16_t value;
};
constexpr TqfFeature kTqfFactoryFeatures[] = {{0x0001, 0x0001}, {0x0002, 0x0100}, {0x0017, 0x0002}};
constexpr TqfFeature kTqfFactoryImmediateFields[] = {{0x4846, 0x0105}, {0x5246, 0x0001}};
constexpr uint32_t kTqeWordControl = 0x10;
constexpr uint16_t kTqeOptionRomDisabled = 0x0800;
// The flash access register (map entry 1): bit 6 set while the firmware alone reaches the
// flash (secure mode), clear in debug mode (knob `debug_mode`).
constexpr uint32_t kTqeFlashSecure = 0x40;
// Where the update tool reads that bit on every generation whose firmware owns the NVM (on
// TQF_a, whose map moves the flash access register, a second view of it).
constexpr uint32_t kTqeDebugModeRegister = 0x1001C;
// The flash-layout register: bits 8:6 the size code (0x10000 << code), bit 2 the full size.
constexpr uint32_t kTqeFlashLayoutValue = 5u << 6 | 0x4;

// Bit 5 of the firmware-state register: the firmware runs its recovery image.
constexpr uint32_t kTqeRecoveryMode = 0x20;

struct TqeModule {
    uint32_t id;
    uint32_t pointerWord;
    uint32_t offset;  // bytes
    bool isSigned;
};
// The modules of the generation, in the order above.
std::vector<TqeModule> tqeModules(Generation generation);
// The byte offset a pointer word names (0 or 0xFFFF: none).
bool tqeModuleOffset(uint16_t pointer, uint32_t* offset);

// What `hostsim image` and the factory put into the NVM.
struct TqeNvmIds {
    uint32_t etrack = 0;                // 0: the shadow RAM's own
    uint16_t nvmVersion = 0;            // word 0x18; 0: the shadow RAM's own
    uint32_t srev = 1;                  // the signed modules' security revision
    uint16_t firmwareVersion = 0x0105;  // major << 8 | minor of the EMP image
};

// Lays the module directory (and, on Tqe, the minimum security revisions `srev`) into the
// shadow-RAM words, with the ids given, and sets the checksum word.
void addTqeDirectory(std::vector<uint16_t>& words, Generation generation, const TqeNvmIds& ids);
uint16_t tqeChecksum(const std::vector<uint16_t>& words);
// The whole flash: bank 0 the shadow RAM's first 16 KB, bank 1 erased, the modules with their
// headers for this device id.
std::vector<uint8_t> buildTqeFlash(const std::vector<uint16_t>& shadowRam, uint16_t deviceId, Generation generation,
                                   const TqeNvmIds& ids);

}  // namespace hostsim::parvox
