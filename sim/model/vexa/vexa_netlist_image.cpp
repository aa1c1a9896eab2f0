// The netlist module and the GFID section of the simulated 100-gigabit flash.
#include "model/vexa/vexa_netlist_image.h"

#include <cstring>

namespace hostsim::vexa {

namespace {

// Builds two pieces of flash content in memory: a netlist module as bytes, and a GFID section as
// words inside the caller's shadow RAM. netlistIdentity() takes four version numbers and leaves
// the struct's defaults elsewhere; buildNetlistModule() then sizes the netlist and places the
// identifier block in it. The results are plain vectors, so writing them to a chip is up to the
// caller.
constexpr uint32_t kNetlistBlockFirstByte = 8;

// memcpy copes with fields off their natural alignment, such as the 32-bit one at byte 90 of the
// block. The vector must already be large enough.
void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

// A value as two packed-decimal words: low = the last four digits, high = the ones above.
void putPackedPair(std::vector<uint8_t>& b, uint32_t at, uint32_t value) {
    // 123456 gives 0x3456 in the first word and 0x0012 in the second.
    put16(b, at, packedDecimal(value % 10000));
    put16(b, at + 2, packedDecimal((value / 10000) % 10000));
}

}  // namespace

uint16_t packedDecimal(uint32_t value) {
    return (uint16_t)(((value / 1000) % 10) << 12 | ((value / 100) % 10) << 8 | ((value / 10) % 10) << 4 |
                      (value % 10));
}

NetlistIdentity netlistIdentity(const std::array<uint32_t, 4>& netlistVersion) {
    NetlistIdentity id;
    id.major = netlistVersion[0];
    id.minor = netlistVersion[1];
    id.type = netlistVersion[2];
    id.revision = netlistVersion[3];
    return id;
}

std::vector<uint8_t> buildNetlistModule(const NetlistIdentity& identity) {
    const uint32_t blockAt = kNetlistBlockFirstByte + 4u * (identity.blockPosition & 0x3FF);
    // The netlist always covers its block: a length word too small for it is raised.
    uint16_t lengthWord = identity.lengthWord;
    // With N = 25 the block starts at byte 108 and ends at 204, past the 196 bytes that L = 48
    // spans, so L becomes 203 / 4 = 50 and the netlist 204 bytes.
    if (4u * lengthWord + 4 < blockAt + kNetlistIdBlockSize) {
        lengthWord = (uint16_t)((blockAt + kNetlistIdBlockSize - 4 + 3) / 4);
    }
    const uint32_t netlistBytes = 4u * lengthWord + 4;
    std::vector<uint8_t> m(kNetlistModuleHeaderBytes + netlistBytes, 0);
    put16(m, 0, kNetlistModuleType);
    put16(m, 2, (uint16_t)(netlistBytes / 2));
    uint8_t* n = m.data() + kNetlistModuleHeaderBytes;
    memcpy(n, &lengthWord, 2);
    memcpy(n + 2, &identity.blockPosition, 2);
    n[5] = identity.mapVersion;
    const uint32_t b = kNetlistModuleHeaderBytes + blockAt;
    putPackedPair(m, b + 4, identity.major);
    putPackedPair(m, b + 8, identity.minor);
    putPackedPair(m, b + 12, identity.type);
    put32(m, b + 16, identity.revision);
    put32(m, b + 48, 0x0000BEEF);  // the block's extra version word
    put32(m, b + 90, identity.iana);
    put16(m, b + 94, identity.custVersion);
    return m;
}

GfidSection factoryGfid() {
    GfidSection s;
    for (uint32_t i = 0; i < kGfidWords; ++i) {
        s.current[i] = (uint16_t)(0xA100 + i);
    }
    s.original = s.current;
    return s;
}

void addGfidSection(std::vector<uint16_t>& shadowRam, const GfidSection& section) {
    // The last word written is 0x0C00 + 36. A smaller image is left untouched, its pointer word
    // included.
    if (shadowRam.size() < kGfidSectionWord + 1 + 2 * kGfidWords) {
        return;
    }
    shadowRam[kSrGfidPointer] = (uint16_t)kGfidSectionWord;
    shadowRam[kGfidSectionWord] = section.length;
    for (uint32_t i = 0; i < kGfidWords; ++i) {
        shadowRam[kGfidSectionWord + 1 + i] = section.current[i];
        // A length other than 36 clears the original's words.
        shadowRam[kGfidSectionWord + 1 + kGfidWords + i] = section.length == 2 * kGfidWords ? section.original[i] : 0;
    }
}

}  // namespace hostsim::vexa
