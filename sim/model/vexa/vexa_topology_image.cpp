// The external topology device image of an NVM image (see vexa_topology_image.h).
#include "model/vexa/vexa_topology_image.h"

#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_nvm_engine.h"

namespace hostsim::vexa {

namespace {

// Builds a topology image and finds one again through the pointers in the active NVM bank. Both
// directions use the same header offsets, so a change of layout must be made in both. The
// announced image is the one found in flash; the function's settings count only when the flash
// yields none.
constexpr uint32_t kVersionByte = 4;
constexpr uint32_t kFlagsByte = 12;
constexpr uint8_t kVersioningType1 = 0x04;
constexpr uint32_t kPartWord = 6;
constexpr uint32_t kVersioningFlag = 0x4;
constexpr uint32_t kHeaderBytes = 16;

}  // namespace

std::vector<uint8_t> buildTopologyImage(const TopologyImage& image) {
    std::vector<uint8_t> bytes(kTopologyImageBytes);
    for (size_t i = kHeaderBytes; i < bytes.size(); ++i) {
        // Filler that depends on the part, so images for two different parts differ in every body
        // byte: byte 16 for part 1 is 16 * 13 + 1 = 209.
        bytes[i] = (uint8_t)(i * 13 + image.part);
    }
    // The size is stored in 16-bit words: 4096 bytes give 2048, written as 00 08 00 00.
    const uint32_t words = kTopologyImageBytes / 2;
    bytes[0] = (uint8_t)words;
    bytes[1] = (uint8_t)(words >> 8);
    bytes[2] = (uint8_t)(words >> 16);
    bytes[3] = (uint8_t)(words >> 24);
    for (size_t i = 0; i < 4; ++i) {
        bytes[kVersionByte + 2 * i] = (uint8_t)image.version[i];
        bytes[kVersionByte + 2 * i + 1] = (uint8_t)(image.version[i] >> 8);
    }
    bytes[kFlagsByte] = image.versioningType1 ? kVersioningType1 : 0;
    bytes[2 * kPartWord + 1] = image.part;
    return bytes;
}

std::optional<AnnouncedTopologyImage> findTopologyImage(NvmEngine& nvm) {
    const uint32_t firstBank = pointerBytes(nvm.viewWord(kModuleNvm));
    const uint32_t activeBank = nvm.activeBank(kModuleNvm);
    // The active bank's own copy of the shadow RAM: the pointers an update brought.
    const uint32_t copy = activeBank + nvmModuleWordsBeforeCopy(nvm.sharedMacType()) * 2;
    for (uint16_t pointerWord : kSrTopologyImagePointers) {
        uint16_t pointer = 0xFFFF;
        // Zero and the erased value 0xFFFF both count as unset. A pointer that fails here or below
        // only moves the search to the next word.
        if (!nvm.flash().read(copy + 2u * pointerWord, &pointer, 2) || pointer == 0 || pointer == 0xFFFF) {
            continue;
        }
        // The pointer is relative to the first bank, so the distance between the banks is added;
        // it is zero while the first bank is active. Pointer 0x8120 is 0x120 units of 4 KB, or
        // 0x120000, before that shift.
        const uint32_t at = activeBank - firstBank + pointerBytes(pointer);
        uint8_t header[kHeaderBytes];
        // A part code of 0xFF is what erased flash reads as, and 0 serves no part, so neither is
        // taken for an image.
        if (!nvm.flash().read(at, header, sizeof header) || header[2 * kPartWord + 1] == 0xFF ||
            header[2 * kPartWord + 1] == 0) {
            continue;
        }
        uint16_t v[4];
        for (size_t i = 0; i < 4; ++i) {
            v[i] = (uint16_t)(header[kVersionByte + 2 * i] | header[kVersionByte + 2 * i + 1] << 8);
        }
        const bool type1 = (header[kFlagsByte] & kVersioningType1) != 0;
        AnnouncedTopologyImage found;
        found.part = header[2 * kPartWord + 1];
        // With parts 1, 2, 3, 4 type 1 gives 0x00010002 and 0x00030004, the other type 0x00020001
        // and 0x00040003.
        found.versionHigh = type1 ? (uint32_t)v[0] << 16 | v[1] : (uint32_t)v[1] << 16 | v[0];
        found.versionLow = type1 ? (uint32_t)v[2] << 16 | v[3] : (uint32_t)v[3] << 16 | v[2];
        found.flags = kTopologyImageProgrammingEnabled | (type1 ? kVersioningFlag : 0);
        return found;
    }
    return std::nullopt;
}

std::optional<AnnouncedTopologyImage> announcedTopologyImage(Function& function, NvmEngine& nvm) {
    if (auto image = findTopologyImage(nvm)) {
        return image;
    }
    const int64_t part = function.fault("topology_image_part");
    if (part <= 0) {
        return std::nullopt;
    }
    AnnouncedTopologyImage knobs;
    knobs.part = (uint8_t)part;
    knobs.versionHigh = kTopologyImageVersionHigh;
    knobs.versionLow = kTopologyImageVersionLow;
    knobs.flags = (uint32_t)function.fault("topology_image_flags") & 7;
    return knobs;
}

}  // namespace hostsim::vexa
