// The register spaces behind the simulated 40-gigabit sideband fabric.
#include "model/selk/selk_sideband.h"

#include <cstdio>

namespace hostsim::selk {

namespace {

constexpr uint32_t kRegisterMask = 0xFFFF;
constexpr uint32_t kPortShift = 16;
constexpr uint32_t kDestinationShift = 28;
constexpr uint32_t kDestinationMask = 7;

}  // namespace

void SidebandFabric::command(uint32_t value, bool failed) {
    valid_ = !failed;
    key_ = key((value >> kDestinationShift) & kDestinationMask, (value >> kPortShift) & 1, value & kRegisterMask);
    if (valid_) {
        auto it = registers_.find(key_);
        data_ = it == registers_.end() ? 0 : it->second;
    }
}

void SidebandFabric::writeData(uint32_t value) {
    data_ = value;
    if (valid_) {
        registers_[key_] = value;
    }
}

uint32_t SidebandFabric::target(uint32_t destination, uint32_t port, uint32_t reg) const {
    auto it = registers_.find(key(destination, port, reg));
    return it == registers_.end() ? 0 : it->second;
}

nlohmann::json SidebandFabric::report() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : registers_) {
        if (v == 0) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "%u.%u.0x%04X", k >> kDestinationShift, (k >> kPortShift) & 1,
                      k & kRegisterMask);
        char value[16];
        std::snprintf(value, sizeof(value), "0x%08X", v);
        out[name] = value;
    }
    return out;
}

}  // namespace hostsim::selk
