/*
 * Makes the factory flash image for the generations whose firmware owns the NVM, in two steps that
 * must run in this order. addTqeDirectory writes the module pointers, ids and feature lists into
 * the shadow-RAM words and closes with the checksum; buildTqeFlash then copies those words into
 * bank 0 and fills the modules. Both walk the table that tqeModules returns, so pointers and
 * module contents agree only when both get the same generation. Nothing is kept between calls.
 */
#include "model/parvox/parvox_tqe_nvm.h"

#include <cstring>
#include <iterator>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kChecksumWord = 0x3F;
constexpr uint32_t kChecksumSpan = 0x42;
constexpr uint16_t kChecksumTarget = 0xBABA;
constexpr uint32_t kWordNvmVersionTqe = 0x18;
constexpr uint32_t kWordEtrackLowTqe = 0x2D;
constexpr uint16_t kPointerInUnits = 0x8000;

// The offset must be a multiple of 4 KB, as the division drops the rest: 0x50000 gives 0x50 and so
// 0x8050.
uint16_t unitsPointer(uint32_t offset) { return (uint16_t)(kPointerInUnits | offset / kTqeSectorBytes); }

void put32(std::vector<uint8_t>& flash, uint32_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; i++) {
        flash[at + i] = (uint8_t)(value >> (8 * i));
    }
}

}  // namespace

std::vector<TqeModule> tqeModules(Generation generation) {
    std::vector<TqeModule> modules = {{7, 0x05, 0x10000, true}};
    if (generation == Generation::Tqe) {
        modules.push_back({9, 0x04, 0x50000, true});
    }
    modules.push_back({12, 0x4D, 0x08000, false});
    modules.push_back({21, 0x3A, 0x90000, true});
    modules.push_back({30, 0x40, 0xD0000, false});
    return modules;
}

// Undoes unitsPointer: 0x8050 gives 0x50 * 0x1000 = 0x50000. On false *offset keeps its old value,
// so the result has to be tested first.
bool tqeModuleOffset(uint16_t pointer, uint32_t* offset) {
    if (pointer == 0 || pointer == 0xFFFF) {
        return false;
    }
    *offset = (pointer & kPointerInUnits) != 0 ? (uint32_t)(pointer & 0x7FFF) * kTqeSectorBytes : pointer;
    return true;
}

// The result brings the covered words and word 0x3F to 0xBABA modulo 0x10000: a sum of 0xC000
// gives 0xFABA.
uint16_t tqeChecksum(const std::vector<uint16_t>& w) {
    const uint32_t size = (uint32_t)w.size();
    if (size < kChecksumSpan) {
        return 0;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < kChecksumSpan; i++) {
        if (i != kChecksumWord) {
            sum = (uint16_t)(sum + w[i]);
        }
    }
    for (uint32_t p = 0x02; p <= 0x0E; p++) {
        if (p == 0x04 || p == 0x05) {
            continue;
        }
        const uint32_t pointer = w[p];
        // These pointers are word indexes into w. One with bit 15 set is at least 0x8000 and drops
        // out here as long as w has no more than 0x8000 words.
        if (pointer == 0 || pointer == 0xFFFF || pointer >= size) {
            continue;
        }
        uint32_t first = 0;
        uint32_t count = p == 0x06 ? 0x24 : (p == 0x07 || p == 0x08) ? 8 : 0;
        if (count == 0) {
            const uint32_t length = w[pointer];
            // A section with a length word counts whole or not at all: its last word, pointer +
            // length, must lie inside w. The fixed-size sections are instead cut at the end of w
            // by the loop below.
            if (length == 0 || length == 0xFFFF || pointer + length >= size) {
                continue;
            }
            first = 1;
            count = length;
        }
        for (uint32_t i = first; i < first + count && pointer + i < size; i++) {
            sum = (uint16_t)(sum + w[pointer + i]);
        }
    }
    return (uint16_t)(kChecksumTarget - sum);
}

void addTqeDirectory(std::vector<uint16_t>& w, Generation generation, const TqeNvmIds& ids) {
    // Word 0x4E is the highest one set outside the TQF_a lists. A vector too short for it is left
    // untouched, checksum included.
    if (w.size() < 0x50) {
        return;
    }
    for (const TqeModule& m : tqeModules(generation)) {
        w[m.pointerWord] = unitsPointer(m.offset);
    }
    if (generation != Generation::Tqe) {
        w[0x04] = 0xFFFF;  // no PHY firmware module
    }
    w[kTqeWordModuleSize] = kTqeModuleUnits;
    // A bank is valid when its first byte lies in 0x40-0x7F.
    w[0] = (uint16_t)((w[0] & 0xFF00) | 0x40);
    if (generation == Generation::Tqe) {
        for (uint32_t module : {7u, 9u, 21u}) {
            w[tqeMinSrevWord(module)] = (uint16_t)ids.srev;
            w[tqeMinSrevWord(module) + 1] = (uint16_t)(ids.srev >> 16);
        }
    }
    // The last word written is 0x420 + 2 * 2 = 0x424, so the size must exceed 0x424; otherwise
    // both lists are left out.
    if (generation == Generation::TqfA && w.size() > kTqfImmediateFieldsAt + 2 * std::size(kTqfFactoryImmediateFields)) {
        w[kTqfWordFeatureList] = kTqfFeatureListAt;
        // Counts words, not pairs: three features give 6 and fill words 0x401-0x406, which ends
        // before the next list at 0x420.
        w[kTqfFeatureListAt] = (uint16_t)(2 * std::size(kTqfFactoryFeatures));
        for (size_t i = 0; i < std::size(kTqfFactoryFeatures); i++) {
            w[kTqfFeatureListAt + 1 + 2 * i] = kTqfFactoryFeatures[i].id;
            w[kTqfFeatureListAt + 2 + 2 * i] = kTqfFactoryFeatures[i].value;
        }
        w[kTqfWordImmediateFields] = kTqfImmediateFieldsAt;
        w[kTqfImmediateFieldsAt] = (uint16_t)(2 * std::size(kTqfFactoryImmediateFields));
        for (size_t i = 0; i < std::size(kTqfFactoryImmediateFields); i++) {
            w[kTqfImmediateFieldsAt + 1 + 2 * i] = kTqfFactoryImmediateFields[i].id;
            w[kTqfImmediateFieldsAt + 2 + 2 * i] = kTqfFactoryImmediateFields[i].value;
        }
    }
    if (ids.etrack != 0) {
        w[kWordEtrackLowTqe] = (uint16_t)ids.etrack;
        w[kWordEtrackLowTqe + 1] = (uint16_t)(ids.etrack >> 16);
    }
    if (ids.nvmVersion != 0) {
        w[kWordNvmVersionTqe] = ids.nvmVersion;
    }
    // Has to stay last: words 0, 0x04, 0x05, 0x18, 0x2D, 0x2E, 0x3A, 0x40 and 0x41 set above all
    // enter the sum.
    w[kChecksumWord] = tqeChecksum(w);
}

std::vector<uint8_t> buildTqeFlash(const std::vector<uint16_t>& shadowRam, uint16_t deviceId, Generation generation,
                                   const TqeNvmIds& ids) {
    std::vector<uint8_t> flash(kTqeFlashBytes, 0xFF);
    for (uint32_t i = 0; i < kTqeBankBytes / 2 && i < shadowRam.size(); i++) {
        flash[2 * i] = (uint8_t)shadowRam[i];
        flash[2 * i + 1] = (uint8_t)(shadowRam[i] >> 8);
    }
    const uint32_t slot = (uint32_t)kTqeModuleUnits * kTqeSectorBytes;
    for (const TqeModule& m : tqeModules(generation)) {
        if (m.id == 30) {
            continue;  // the free area leaves the factory erased
        }
        const uint32_t length = m.id == 12 ? kTqeConfigurationBytes : slot;
        for (uint32_t i = 0; i < length; i++) {
            flash[m.offset + i] = (uint8_t)(m.id + i * 7);  // the module's body
        }
        if (!m.isSigned) {
            continue;
        }
        const uint32_t header = m.id == 7 ? m.offset + length - kTqeSignedHeaderBytes : m.offset;
        // Clears the body pattern, so header bytes not set below read as 0. For module 7 the
        // header starts at 0x50000 - 660 = 0x4FD6C.
        memset(&flash[header], 0, kTqeSignedHeaderBytes);
        put32(flash, header + kTqeHeaderSize, length);
        put32(flash, header + kTqeHeaderSrev, ids.srev);
        put32(flash, header + kTqeHeaderLadId, 0x4C410000u | m.id);
        for (uint32_t i = 0; i < kTqeHeaderKeyBytes; i++) {
            flash[header + kTqeHeaderKey + i] = (uint8_t)(0xA5 ^ i);
        }
        flash[header + kTqeHeaderDeviceId] = (uint8_t)deviceId;
        flash[header + kTqeHeaderDeviceId + 1] = (uint8_t)(deviceId >> 8);
        // The version's offset 0x290 is 656, inside the 660-byte header at the module's start, so
        // it must be written after the memset.
        if (m.id == 21) {
            flash[m.offset + kTqeFirmwareVersionAt] = (uint8_t)ids.firmwareVersion;
            flash[m.offset + kTqeFirmwareVersionAt + 1] = (uint8_t)(ids.firmwareVersion >> 8);
        }
    }
    return flash;
}

}  // namespace hostsim::parvox
