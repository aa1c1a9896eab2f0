// The lane blocks and the lane pattern generator of the simulated 40-gigabit function.
#include "model/selk/selk_test_modes.h"

#include <cstdio>
#include <string>

namespace hostsim::selk {

namespace {

// Keeps the lane block registers behind an address and data window and works out from them which
// test signal is on. A write of the address register selects the block register that later data
// accesses reach; the address does not advance, so repeated data writes land on the same one. No
// signal state is stored: testSignal() and report() decode the registers at each call, so a write
// shows at once.
constexpr uint32_t kGenPatternFirst = 0x980C;
constexpr uint32_t kGenPatternRegisters = 10;
constexpr uint32_t kGenLaneEnable = 0x9808;
constexpr uint32_t kGenPrbs = 0x9838;
constexpr uint32_t kGenCount = 0x989C;
constexpr uint32_t kGenStart = 0x98A0;
constexpr uint32_t kSignalStride = 0x800;
constexpr uint32_t kSignalBase = 0xC100;
constexpr uint32_t kSignalOn = 0x80000000;
constexpr uint32_t kSignalShift = 29;
constexpr uint32_t kLaneBits = 0x00FFFFFF;

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

}  // namespace

bool LaneBlocks::readRegister(uint32_t offset, uint32_t* value) const {
    if (offset == kRegLaneWindowAddress) {
        *value = address_;
        return true;
    }
    if (offset == kRegLaneWindowData) {
        *value = block(address_);
        return true;
    }
    return false;
}

bool LaneBlocks::writeRegister(uint32_t offset, uint32_t value) {
    if (offset == kRegLaneWindowAddress) {
        address_ = value;
        return true;
    }
    if (offset == kRegLaneWindowData) {
        registers_[address_] = value;
        return true;
    }
    return false;
}

// A register never written reads 0, and the lookup adds no entry to the map.
uint32_t LaneBlocks::block(uint32_t address) const {
    auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

// Function 2 has its signal register at 2 x 0x800 + 0xC100 = 0xD100; the generator's registers
// take no function offset.
bool LaneBlocks::testSignal() const {
    return (block(function_ * kSignalStride + kSignalBase) & kSignalOn) != 0 || (block(kGenStart) & 1) != 0;
}

nlohmann::json LaneBlocks::report() const {
    nlohmann::json j;
    const uint32_t signal = block(function_ * kSignalStride + kSignalBase);
    if ((signal & kSignalOn) != 0) {
        // The mask drops the on bit: 0xE0000000 shifts to 7 and leaves 3, 0xC0000000 shifts to 6
        // and leaves 2.
        const uint32_t kind = (signal >> kSignalShift) & 3;
        j["mode"] = kind == 3 ? "lane square wave" : kind == 2 ? "lane low-frequency pattern" : "lane test signal";
        return j;
    }
    if ((block(kGenStart) & 1) == 0) {
        j["mode"] = "normal";
        return j;
    }
    if ((block(kGenPrbs) & 1) != 0) {
        j["mode"] = "lane PRBS";
        j["select"] = (block(kGenPrbs) >> 2) & 7;
    } else {
        const uint32_t count = (block(kGenCount) >> 12) & 0xF;
        j["mode"] = "lane user pattern";
        j["count"] = count;
        nlohmann::json words = nlohmann::json::array();
        // The count field can hold 15 but there are ten pattern registers: a count of 12 is
        // reported as 12, with ten words.
        for (uint32_t i = 0; i < count && i < kGenPatternRegisters; i++) {
            words.push_back(hex(block(kGenPatternFirst + 4 * i)));
        }
        j["words"] = words;
    }
    j["lanes"] = hex(block(kGenLaneEnable) & kLaneBits);
    return j;
}

}  // namespace hostsim::selk
