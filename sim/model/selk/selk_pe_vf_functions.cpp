// The simulated protocol engine's table of HMC functions given to virtual functions: a
// MANAGE_HMC_PM_FUNC_TABLE (header bits 7:0 the VF index, bit 62 free) gives the VF the lowest
// HMC function id not in use, from the first VF function on, and answers it in the completion's
// return value (a VF that has one gets it again); a free gives it back. A VF index beyond the
// table, a free of a VF without a function, or no function left is answered with an error.
#include "model/selk/selk_pe_engine.h"

namespace hostsim::selk {

namespace {
constexpr uint32_t kMaxVfIndex = 126;
}  // namespace

ProtocolEngine::Result ProtocolEngine::pmFuncTable(const std::array<uint64_t, 8>& w) {
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    const uint32_t vf = (uint32_t)(w[3] & 0xFF);
    const bool release = ((w[3] >> 62) & 1) != 0;
    if (vf > kMaxVfIndex) {
        return bad;
    }
    const auto given = vfFunctions_.find(vf);
    if (release) {
        if (given == vfFunctions_.end()) {
            return bad;
        }
        releaseVfFpm(given->second);
        vfFunctions_.erase(given);
        return Result{};
    }
    Result ok;
    if (given != vfFunctions_.end()) {
        ok.value = given->second;
        return ok;
    }
    for (uint32_t id = kPeFirstVfFunction; id <= kPeLastFunction; ++id) {
        bool used = false;
        for (const auto& [index, function] : vfFunctions_) {
            used = used || function == id;
        }
        if (!used) {
            vfFunctions_[vf] = id;
            ok.value = id;
            return ok;
        }
    }
    return bad;
}

}  // namespace hostsim::selk
