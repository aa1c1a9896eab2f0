// A PHY and an NVM of the link tests' own, reached through the record's operation slots: the
// PHY keeps its registers by offset (paged offsets as they are), logs every access in order and
// fails the accesses whose numbers (from 1) are listed; the NVM answers words from a map and
// counts its reads. Beside them, the MAC's link slots a test sets the answer of.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "shared/gemlo_type.h"

namespace gemlolinktest {

struct PhyAccess {
    uint32_t offset;
    bool write;
    uint16_t value;  // what was written, or what the read returned
    bool operator==(const PhyAccess&) const = default;
};

struct FakePhy {
    std::map<uint32_t, uint16_t> registers;
    std::vector<PhyAccess> log;
    std::vector<uint32_t> failAt;
    int32_t failStatus = GEMLO_STATUS_PHY_ERROR;

    bool failsNow() const {
        for (uint32_t n : failAt) {
            if (n == log.size()) {
                return true;
            }
        }
        return false;
    }
    std::vector<PhyAccess> writes() const {
        std::vector<PhyAccess> w;
        for (const PhyAccess& a : log) {
            if (a.write) {
                w.push_back(a);
            }
        }
        return w;
    }
    uint16_t reg(uint32_t offset) const {
        auto it = registers.find(offset);
        return it == registers.end() ? 0 : it->second;
    }
};

inline FakePhy gPhy;
inline std::map<uint16_t, uint16_t> gNvm;
inline uint32_t gNvmReads = 0;
inline int32_t gNvmStatus = GEMLO_STATUS_SUCCESS;
inline uint16_t gLinkSpeed = 1000;
inline uint16_t gLinkDuplex = 2;
inline int32_t gLinkStatus = GEMLO_STATUS_SUCCESS;
inline uint32_t gCollisionDistCalls = 0;

inline int32_t FakePhyRead(gemlo_hw*, uint32_t offset, uint16_t* data) {
    const uint16_t value = gPhy.reg(offset);
    gPhy.log.push_back({offset, false, value});
    if (gPhy.failsNow()) {
        return gPhy.failStatus;
    }
    *data = value;
    return GEMLO_STATUS_SUCCESS;
}

inline int32_t FakePhyWrite(gemlo_hw*, uint32_t offset, uint16_t data) {
    gPhy.log.push_back({offset, true, data});
    if (gPhy.failsNow()) {
        return gPhy.failStatus;
    }
    gPhy.registers[offset] = data;
    return GEMLO_STATUS_SUCCESS;
}

inline int32_t FakeNvmRead(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data) {
    ++gNvmReads;
    if (gNvmStatus != GEMLO_STATUS_SUCCESS) {
        return gNvmStatus;
    }
    for (uint16_t i = 0; i < words; ++i) {
        auto it = gNvm.find((uint16_t)(offset + i));
        data[i] = it == gNvm.end() ? 0 : it->second;
    }
    return GEMLO_STATUS_SUCCESS;
}

inline int32_t FakeLinkUpInfo(gemlo_hw*, uint16_t* speed, uint16_t* duplex) {
    *speed = gLinkSpeed;
    *duplex = gLinkDuplex;
    return gLinkStatus;
}

inline void FakeCollisionDist(gemlo_hw*) { ++gCollisionDistCalls; }

// Resets the fakes and points the record's slots at them.
inline void UseFakes(gemlo_hw& hw) {
    gPhy = {};
    gNvm.clear();
    gNvmReads = 0;
    gNvmStatus = GEMLO_STATUS_SUCCESS;
    gLinkSpeed = 1000;
    gLinkDuplex = 2;
    gLinkStatus = GEMLO_STATUS_SUCCESS;
    gCollisionDistCalls = 0;
    hw.phy.ops.read_reg = FakePhyRead;
    hw.phy.ops.write_reg = FakePhyWrite;
    hw.nvm.ops.read = FakeNvmRead;
    hw.mac.ops.get_link_up_info = FakeLinkUpInfo;
    hw.mac.ops.config_collision_dist = FakeCollisionDist;
}

}  // namespace gemlolinktest
