// The generation table of the simulated gigabit parts and the family's description and
// configuration-space hooks.
#include "model/vosk/vosk_identity.h"

#include <cstdio>
#include <cstring>

#include "kor_types.h"
#include "model/function.h"
#include "model/vosk/vosk_gqag_phy.h"
#include "model/vosk/vosk_parallel_flash.h"
#include "model/vosk/vosk_phy.h"

namespace hostsim::vosk {

// clang-format off
const std::array<GenerationInfo, 27> kGenerations = {{
    // generation       name    id      shared adapter old    nvm                 words  abits page  eerd   echo   lans rar  phy         addr msix   mbx    sem    csr    sfp    flash  swfw   i2cbb  ostl   extcnf link
    {Generation::Gqc,  "gqc",  0x1000, 1,     1,      true,  NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0,          0,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqd,  "gqd", 0x1004, 2,     3,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0x01410C50, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqd,  "gqd", 0x1001, 2,     3,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0,          0,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqe,  "gqe", 0x1008, 3,     6,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0x01410C30, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqa,  "gqa", 0x100E, 4,     7,      false, NvmKind::Microwire, 256,   8,    0,    false, false, 1,   15,  0x01410C20, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqf,  "gqf", 0x1079, 8,     8,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0x01410C20, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqf,  "gqf", 0x107A, 8,     8,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0x01410C20, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqf,  "gqf", 0x107B, 8,     8,      false, NvmKind::Microwire, 64,    6,    0,    false, false, 1,   15,  0x01410C20, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqb,  "gqb", 0x1076, 10,    11,     false, NvmKind::Spi,       256,   8,    8,    false, false, 1,   15,  0x02A80380, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqh,  "gqh", 0x1075, 12,    13,     false, NvmKind::Spi,       1024,  16,   32,   false, false, 1,   15,  0x02A80380, 1,   false, false, false, false, false, false, false, false, false, false, 0},
    {Generation::Gqi,  "gqi",  0x105E, 13,    20,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   16,  0x02A80380, 1,   false, false, true,  false, false, false, false, false, false, false, 0},
    {Generation::Gqk,  "gqk",  0x108C, 15,    30,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  0x01410CC0, 1,   false, false, true,  false, false, true,  false, false, false,  true, 0},
    {Generation::Gql,  "gql",  0x10D3, 16,    31,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  0x01410CB1, 1,   true,  false, true,  false, false, true,  false, false, false,  true, 0},
    {Generation::Gqu,  "gqu",  0x1096, 18,    40,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   16,  kPhyIdGqgg, 1,   false, false, true,  false, false, false, true,  false, true, false, 0},
    {Generation::Gqu,  "gqu",  0x1098, 18,    40,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   16,  0,          0,   false, false, true,  false, false, false, true,  false, true, false, 0},
    {Generation::Gqm,  "gqm",  0x10A7, 31,    63,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   16,  0x01410CC0, 1,   true,  false, true,  true,  true,  false, true,  true,  false, false, 0},
    {Generation::Gqn,  "gqn",  0x10C9, 32,    64,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   24,  0x02A80390, 1,   true,  true,  true,  true,  true,  false, true,  true,  false, false, 0},
    {Generation::Gqs,  "gqs",  0x150E, 33,    66,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 4,   16,  0x015403A0, 1,   true,  false, true,  true,  true,  false, true,  true,  false, false, 0},
    {Generation::Gqai, "gqai", 0x1521, 34,    67,     false, NvmKind::Spi,       4096,  16,   32,   true,  true,  4,   32,  0x015403A0, 1,   true,  true,  true,  true,  true,  false, true,  true,  false, false, 0},
    {Generation::Gqaj, "gqaj", 0x1F45, 35,    69,     false, NvmKind::Spi,       4096,  16,   32,   true,  false, 1,   16,  0x01410C90, 1,   true,  false, true,  true,  true,  false, true,  true,  false, false, 1},
    // The chipset-hub LAN (vosk_chipset_flash.h): the NVM image lives in the platform flash.
    {Generation::Gqz,      "gqz",      0x10BD, 20, 51, false, NvmKind::Spi, 2048, 16, 32, false, false, 1, 7,  0x02A80390, 1, false, false, false, false, false, false, false, false, true, true, 0},
    {Generation::Gqhb2lan, "gqhb2lan", 0x1502, 23, 54, false, NvmKind::Spi, 2048, 16, 32, false, false, 1, 5,  0x01540050, 2, false, false, false, false, false, false, false, false, true, true, 0},
    {Generation::Gqhs,     "gqhs",     0x15B7, 25, 57, false, NvmKind::Spi, 2048, 16, 32, false, false, 1, 12, 0x015400A0, 2, false, false, false, false, false, false, false, false, true, true, 0},
    // The shadow-RAM parts (vosk_flash_nvm.h): gqab with flash, gqab and gqac with the iNVM only, gqag.
    {Generation::Gqab, "gqab", 0x1533, 36,    70,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  0x01410C00, 1,   true,  false, true,  true,  false, false, true,  true,  false, false, 0},
    {Generation::Gqab, "gqab", 0x157B, 36,    70,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  0x01410C00, 1,   true,  false, true,  true,  false, false, true,  true,  false, false, 0},
    {Generation::Gqac, "gqac", 0x1532, 37,    71,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  0x01410C00, 1,   true,  false, true,  true,  false, false, true,  true,  false, false, 0},
    {Generation::Gqag, "gqag", 0x15F2, 38,    72,     false, NvmKind::Spi,       2048,  16,   32,   true,  false, 1,   16,  kPhyIdYqg,  1,   true,  false, true,  true,  false, false, true,  false, false, false, 0},
}};
// clang-format on

const GenerationInfo* generationOf(uint16_t deviceId) {
    for (const GenerationInfo& g : kGenerations) {
        if (g.deviceId == deviceId) {
            return &g;
        }
    }
    return nullptr;
}

void completeDescription(FunctionDescription& d) {
    const GenerationInfo* g = generationOf(d.deviceId);
    if (g == nullptr) {
        return;  // a gigabit part this model does not build: the plain model serves it as described
    }
    char id[8];
    snprintf(id, sizeof(id), "0x%04X", d.deviceId);
    const std::string where = d.location.text() + ": ";
    if (d.vendorId != KOR_MAKER_VENDOR_ID) {
        throw HostError(where + "a gigabit function has the maker's vendor id");
    }
    // mac_type is the adapter MAC type (what the family module derives from the device id);
    // the shared code's own number is a different scale and is refused, as any other value.
    if (d.macType == 0) {
        d.macType = g->adapterMacType;
    } else if (d.macType != g->adapterMacType) {
        throw HostError(where + "device id " + id + " (" + g->name + ") has the adapter MAC type " +
                        std::to_string(g->adapterMacType) + ", not " + std::to_string(d.macType));
    }
    if (d.bar0Size == FunctionDescription{}.bar0Size) {
        d.bar0Size = kRegisterWindow;
    } else if (d.bar0Size != kRegisterWindow) {
        throw HostError(where + "the register window of device id " + std::string(id) + " is " +
                        std::to_string(kRegisterWindow) + " bytes, not " + std::to_string(d.bar0Size));
    }
}

namespace {

void put32(std::vector<uint8_t>& c, uint32_t at, uint32_t v) { memcpy(&c[at], &v, 4); }

// Where the I/O BAR of a function sits in port space (one window per function).
uint32_t ioBase(const FunctionDescription& d) {
    return 0x1000u + ((uint32_t)(d.location.bus & 0x7F) << 8) + ((uint32_t)(d.location.function & 7) << 5);
}

}  // namespace

void adjustConfigSpace(const FunctionDescription& d, std::vector<uint8_t>& c) {
    const GenerationInfo* g = generationOf(d.deviceId);
    if (g == nullptr || c.size() < kConfigSpaceSize) {
        return;
    }
    if (isChipsetHubType(g->sharedMacType)) {
        // The chipset-hub LAN: power management at 0xC8 (its control and status at 0xCC),
        // then MSI; the platform's latency limits at 0xA8 (snoop) and 0xAA (no snoop). The
        // flash controller's window is the second memory BAR on the older layout; no I/O window.
        for (uint32_t at = 0x40; at < 0x100; ++at) {
            c[at] = 0;
        }
        put32(c, 0x1C, 0);
        put32(c, 0x20, 0);
        c[0x34] = 0xC8;
        c[0xC8] = 0x01;
        c[0xC9] = 0xD0;
        c[0xCA] = 0x22;
        c[0xCB] = 0xC8;
        c[0xD0] = 0x05;
        c[0xD2] = 0x80;
        c[0xA8] = (uint8_t)kChipsetLtrSnoop;
        c[0xA9] = (uint8_t)(kChipsetLtrSnoop >> 8);
        c[0xAA] = (uint8_t)kChipsetLtrNoSnoop;
        c[0xAB] = (uint8_t)(kChipsetLtrNoSnoop >> 8);
        put32(c, 0x18, 0);
        if (g->sharedMacType < kChipsetNewerLayoutFirst) {
            // The flash controller's window: the second memory BAR (64-bit, in the slots of
            // BARs 2 and 3, as BAR0 takes two), right after the register window.
            const uint64_t flash = d.bar0Address + d.bar0Size;
            put32(c, 0x18, (uint32_t)(flash & 0xFFFFFFF0u) | 0x04);
            put32(c, 0x1C, (uint32_t)(flash >> 32));
        }
        return;
    }
    // BAR0 the registers (the frame's), BAR2 the I/O window, BAR3 the MSI-X table where the
    // generation has one.
    put32(c, 0x18, ioBase(d) | 0x1);
    if (!g->msix) {
        put32(c, 0x1C, 0);
        put32(c, 0x20, 0);
        // No MSI-X capability: MSI leads straight to the PCI Express capability.
        c[0x51] = 0xA0;
        for (uint32_t at = 0x70; at < 0x7C; ++at) {
            c[at] = 0;
        }
    } else {
        put32(c, 0x74, 0x00000003);  // table at 0 in BAR3
        put32(c, 0x78, 0x00002003);  // pending bits at 0x2000
    }
    if (hasParallelFlash(d)) {
        // The parallel flash's window: the second memory BAR (64-bit, in the slots of BARs 3
        // and 4), right after the register window.
        const uint64_t flash = d.bar0Address + d.bar0Size;
        put32(c, 0x1C, (uint32_t)(flash & 0xFFFFFFF0u) | 0x04);
        put32(c, 0x20, (uint32_t)(flash >> 32));
    }
}

}  // namespace hostsim::vosk
