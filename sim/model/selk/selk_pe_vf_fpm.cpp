// The simulated protocol engine's FPM maps and segments of the HMC functions it gave to VFs:
// QUERY_FPM for such a function answers kPeVfFpmQuery, COMMIT_FPM_VALUES places its types from
// the function's own FPM space, and UPDATE_PE_SDS keeps its segments apart from the PF's. A
// function the table has not given answers nothing (the command fails). Giving a function back
// ends its commit; segments the driver left programmed stay counted until it clears them. The
// VF page-descriptor invalidates (0xC82C0 + 4 x function id) are counted.
#include "model/selk/selk_pe_engine.h"

namespace hostsim::selk {

namespace {
constexpr uint32_t kRegPdInvalidateVf = 0xC82C0;
}  // namespace

// The PF's map with fewer segments and smaller maxima (sizes, divisors and multipliers alike).
const PeFpmQuery kPeVfFpmQuery = [] {
    PeFpmQuery q = kPeFpmQuery;
    q.maxSds = 4;
    q.maxCount = {64, 128, 8, 64, 4, 1, 128, 128, 32, 1024, 128, 8, 4, 4, 0x8000};
    return q;
}();

const PeFpmQuery* ProtocolEngine::fpmOf(uint32_t hmcFunction) const {
    if (hmcFunction < kPeFirstVfFunction) {
        return &kPeFpmQuery;
    }
    for (const auto& [vf, function] : vfFunctions_) {
        if (function == hmcFunction) {
            return &kPeVfFpmQuery;
        }
    }
    return nullptr;
}

std::map<uint32_t, uint64_t>* ProtocolEngine::sdsOf(uint32_t hmcFunction) {
    if (hmcFunction < kPeFirstVfFunction) {
        return &sds_;
    }
    return fpmOf(hmcFunction) != nullptr ? &vfFpm_[hmcFunction].sds : nullptr;
}

void ProtocolEngine::commitVf(uint32_t hmcFunction, const std::array<uint32_t, 15>& counts,
                              const std::array<uint64_t, 15>& bases) {
    VfFpm& vf = vfFpm_[hmcFunction];
    vf.committed = true;
    vf.count = counts;
    vf.base = bases;
}

void ProtocolEngine::releaseVfFpm(uint32_t hmcFunction) {
    const auto it = vfFpm_.find(hmcFunction);
    if (it == vfFpm_.end()) {
        return;
    }
    it->second.committed = false;
    if (it->second.sds.empty()) {
        vfFpm_.erase(it);
    }
}

bool ProtocolEngine::vfPdInvalidate(uint32_t offset) {
    if (offset < kRegPdInvalidateVf + 4 * kPeFirstVfFunction || offset > kRegPdInvalidateVf + 4 * kPeLastFunction ||
        offset % 4 != 0) {
        return false;
    }
    ++vfPdInvalidates_;
    return true;
}

std::map<uint32_t, uint64_t> ProtocolEngine::vfSegments(uint32_t hmcFunction) const {
    const auto it = vfFpm_.find(hmcFunction);
    return it != vfFpm_.end() ? it->second.sds : std::map<uint32_t, uint64_t>{};
}

const std::array<uint64_t, 15>* ProtocolEngine::vfCommittedBases(uint32_t hmcFunction) const {
    const auto it = vfFpm_.find(hmcFunction);
    return it != vfFpm_.end() && it->second.committed ? &it->second.base : nullptr;
}

}  // namespace hostsim::selk
