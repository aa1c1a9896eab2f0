// The simulated 40-gigabit adapter's protocol engine, control plane: the control queue pair
// (CQP) whose host context and send queue the model reads from the host's DMA memory at each
// use, the commands it executes against its own state (the FPM map it answers and commits, the
// segment descriptors the driver programs, the CCQ, CQs, CEQs and the AEQ it records), and the
// completions it writes into the control completion queue (CCQ) or reports in its registers.
//
// Registers (PF): 0x8200 / 0x8180 the host context's address, high then low (the low write
// takes it: a non-zero address brings the CQP up, 0 takes it down); 0x8100 CQP status (1 up);
// 0x8000 doorbell (the driver's head: the model takes every WQE from its tail up to it);
// 0x8080 tail (bits 10:0, bit 31 the last WQE failed while no CCQ exists); 0x8880 the error
// code (major << 16 | minor; reading it clears bit 31 of the tail); 0xC0300 PD invalidates
// (counted); 0x131080 CCQ arm, 0x131100 CQ re-arm, 0x131180 AEQ entries returned (kept).
//
// WQEs are 64 bytes, word 3 the header (bits 37:32 opcode, bit 63 the valid bit, 1 on the
// first pass of the ring and flipped on each wrap); a WQE whose valid bit is not the pass's is
// not taken. Completions (32- or 64-byte CQEs, header bit 61 of the CCQ's create) carry the
// CQP's address from word 3 of the host context, the WQE index in bits 45:32 of word 3 and
// bit 55 for an error; while no CCQ exists (and for the CCQ's own destroy) only the tail moves.
// An opcode this engine does not know, a malformed command or a full CCQ is answered with an
// error: major code kPeMajorError and one of the minor codes below.
//
// Knobs: pe_cqp_fail (counted) the next N WQEs complete with an error (minor kPeMinorKnob);
// pe_cqp_down (flag) the CQP never comes up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/selk/selk_pe_data.h"
#include "model/selk/selk_pe_mailbox.h"
#include "model/selk/selk_pe_objects.h"

namespace hostsim {
class Function;
}

namespace hostsim::selk {

// Placeholders: the engine's own error codes are not given.
constexpr uint16_t kPeMajorError = 0x8000;
constexpr uint16_t kPeMinorUnknownOpcode = 0x0001;
constexpr uint16_t kPeMinorBadCommand = 0x0002;
constexpr uint16_t kPeMinorCcqFull = 0x0003;
constexpr uint16_t kPeMinorKnob = 0x0004;
constexpr uint16_t kPeMinorBadContext = 0x0005;

// The FPM map the engine answers to QUERY_FPM: first SD index, SD count, per type the maximum
// count and log2 of the object size, the two divisors and the word-15 multipliers. Placeholders
// chosen small (the real engine's maxima are not given): types 0-13 fit in a few pages, the
// page-buffer-list entries (type 14) in two segments.
struct PeFpmQuery {
    uint32_t firstSdIndex;
    uint32_t maxSds;
    std::array<uint32_t, 15> maxCount;
    std::array<uint32_t, 15> sizeShift;
    uint32_t type8Divisor;
    uint32_t type10Divisor;
    uint32_t word15Low;
    uint32_t hteMult;
    uint32_t type11Mult;
};
extern const PeFpmQuery kPeFpmQuery;
// The HMC function ids the engine gives to VFs.
constexpr uint32_t kPeFirstVfFunction = 16;
constexpr uint32_t kPeLastFunction = 46;
// The FPM map of an HMC function given to a VF (selk_pe_vf_fpm.cpp): smaller maxima in one
// segment's worth of space. Placeholders likewise.
extern const PeFpmQuery kPeVfFpmQuery;

// Live engine objects, as a test reads them (objects(): all but the FPM commit, which is
// the function's configuration, not an object).
struct PeCounts {
    bool cqpUp = false;
    bool ccq = false;
    size_t cqs = 0;  // besides the CCQ
    size_t ceqs = 0;
    bool aeq = false;
    size_t validSds = 0;
    bool fpmCommitted = false;
    uint64_t wqes = 0;    // WQEs taken
    uint64_t errors = 0;  // of them answered with an error
    uint64_t pdInvalidates = 0;
    size_t tableObjects = 0;  // QPs, STags and table entries (selk_pe_objects.h)
    size_t vfFunctions = 0;   // HMC functions given to VFs (selk_pe_vf_functions.cpp)
    size_t vfSds = 0;         // of validSds, those of VF functions (selk_pe_vf_fpm.cpp)
    size_t vfCommits = 0;     // VF functions whose FPM is committed
    uint64_t vfPdInvalidates = 0;
    size_t objects() const {
        return (cqpUp ? 1 : 0) + (ccq ? 1 : 0) + cqs + ceqs + (aeq ? 1 : 0) + validSds + tableObjects + vfFunctions;
    }
};

class ProtocolEngine {
public:
    // `consume` takes one use of a counted knob of the function.
    ProtocolEngine(Function& function, std::function<bool(const char*)> consume);

    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A reset: every engine object is gone.
    void reset();
    PeCounts counts() const;
    // The FPM counts and bases last committed (type order).
    const std::array<uint32_t, 15>& committedCounts() const { return committedCount_; }
    const std::array<uint64_t, 15>& committedBases() const { return committedBase_; }
    // The segment descriptors valid now: index to the data word the driver programmed.
    const std::map<uint32_t, uint64_t>& segments() const { return sds_; }
    // Those of a VF's HMC function (empty: none), and its committed counts and bases (null:
    // not committed).
    std::map<uint32_t, uint64_t> vfSegments(uint32_t hmcFunction) const;
    const std::array<uint64_t, 15>* vfCommittedBases(uint32_t hmcFunction) const;
    nlohmann::json report() const;
    // The QPs, STags and tables the engine keeps.
    const PeObjects& objects() const { return objects_; }
    // The data path between its QPs (selk_pe_data.h).
    const PeDataCounts& dataCounts() const { return data_.counts(); }
    // The PF/VF mailbox (selk_pe_mailbox.h).
    const PeMailboxCounts& mailboxCounts() const { return mailbox_.counts(); }
    // For fault sweeps: the n-th WQE taken from now on (1 = the next) completes with an error
    // (minor kPeMinorKnob); 0 disarms. failStruck(): whether the fault armed last has struck.
    void failWqeAt(uint64_t n);
    bool failStruck() const { return failStruck_; }

private:
    struct Ring {
        uint64_t base = 0;
        uint32_t size = 0;
    };
    struct Cq {
        Ring ring;
        uint64_t shadow = 0;
        bool large = false;
        uint32_t write = 0;    // next CQE the engine writes
        uint8_t polarity = 1;  // valid bit of the current pass
    };
    struct Result {
        uint16_t major = 0;
        uint16_t minor = 0;
        uint32_t value = 0;
        bool completes = true;  // false: the CQP takes it down (no completion)
    };
    void takeContext();
    void processDoorbell(uint32_t head);
    Result execute(uint8_t opcode, const std::array<uint64_t, 8>& w);
    Result cqCommand(uint8_t opcode, const std::array<uint64_t, 8>& w);
    Result queryFpm(const std::array<uint64_t, 8>& w);
    Result commitFpm(const std::array<uint64_t, 8>& w);
    Result updateSds(const std::array<uint64_t, 8>& w);
    // MANAGE_HMC_PM_FUNC_TABLE (selk_pe_vf_functions.cpp).
    Result pmFuncTable(const std::array<uint64_t, 8>& w);
    // The FPM map an HMC function answers (the PF's below the first VF function, a VF's when
    // the function is given; null: none), and where its segments are kept (selk_pe_vf_fpm.cpp).
    const PeFpmQuery* fpmOf(uint32_t hmcFunction) const;
    std::map<uint32_t, uint64_t>* sdsOf(uint32_t hmcFunction);
    // A VF function's FPM commit, and its end when the function is given back.
    void commitVf(uint32_t hmcFunction, const std::array<uint32_t, 15>& counts, const std::array<uint64_t, 15>& bases);
    void releaseVfFpm(uint32_t hmcFunction);
    bool vfPdInvalidate(uint32_t offset);
    bool complete(uint32_t index, const Result& r);
    // Writes an entry into a CQ's ring when the driver's head leaves room.
    bool putCqe(Cq& c, const std::array<uint64_t, 4>& cqe);
    bool putDataCqe(uint32_t cqId, const std::array<uint64_t, 4>& cqe);
    bool readBytes(uint64_t address, void* data, size_t length);
    bool writeBytes(uint64_t address, const void* data, size_t length);
    bool readWords(uint64_t address, uint64_t* words, size_t count);
    bool writeWords(uint64_t address, const uint64_t* words, size_t count);

    Function& function_;
    std::function<bool(const char*)> consume_;
    uint32_t contextHigh_ = 0;
    bool up_ = false;
    uint64_t cqpAddress_ = 0;  // the host context's word 3
    Ring sq_;
    uint32_t tail_ = 0;
    uint8_t polarity_ = 1;
    bool tailError_ = false;
    uint32_t errorCode_ = 0;
    bool hasCcq_ = false;
    Cq ccq_;
    std::map<uint32_t, Cq> cqs_;
    std::map<uint32_t, Ring> ceqs_;
    bool hasAeq_ = false;
    Ring aeq_;
    std::map<uint32_t, uint64_t> sds_;
    std::map<uint32_t, uint32_t> vfFunctions_;  // VF index to its HMC function id
    struct VfFpm {
        bool committed = false;
        std::array<uint32_t, 15> count = {};
        std::array<uint64_t, 15> base = {};
        std::map<uint32_t, uint64_t> sds;
    };
    std::map<uint32_t, VfFpm> vfFpm_;  // by HMC function id
    uint64_t vfPdInvalidates_ = 0;
    bool committed_ = false;
    std::array<uint32_t, 15> committedCount_ = {};
    std::array<uint64_t, 15> committedBase_ = {};
    uint64_t wqes_ = 0;
    uint64_t errors_ = 0;
    uint64_t pdInvalidates_ = 0;
    uint64_t failAt_ = 0;  // the WQE count at which the armed fault strikes (0: none)
    bool failStruck_ = false;
    PeObjects objects_;
    PeDataPath data_;
    PeMailbox mailbox_;
};

}  // namespace hostsim::selk
