// The simulated protocol engine's control plane (selk_pe_engine.h).
#include "model/selk/selk_pe_engine.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kRegCtxHigh = 0x8200;
constexpr uint32_t kRegCtxLow = 0x8180;
constexpr uint32_t kRegStatus = 0x8100;
constexpr uint32_t kRegDoorbell = 0x8000;
constexpr uint32_t kRegTail = 0x8080;
constexpr uint32_t kRegErrorCode = 0x8880;
constexpr uint32_t kRegPdInvalidate = 0xC0300;
constexpr uint32_t kRegCcqArm = 0x131080;
constexpr uint32_t kRegCqRearm = 0x131100;
constexpr uint32_t kRegAeqReturn = 0x131180;
constexpr uint32_t kRegPeEnabled = 0xB81A0;
// Ring indexes run up to 2047, since the largest ring a host context can ask for has 1 << 11 WQEs,
// so eleven bits hold every tail.
constexpr uint32_t kTailMask = 0x7FF;
constexpr uint32_t kTailError = 0x80000000u;

constexpr uint32_t kWqeBytes = 64;
constexpr uint32_t kCtxWords = 8;
constexpr uint8_t kOpCqCreate = 0x03;
constexpr uint8_t kOpCqModify = 0x04;
constexpr uint8_t kOpCqDestroy = 0x05;
constexpr uint8_t kOpPmFuncTable = 0x15;
constexpr uint8_t kOpCeqCreate = 0x16;
constexpr uint8_t kOpCeqDestroy = 0x18;
constexpr uint8_t kOpAeqCreate = 0x19;
constexpr uint8_t kOpAeqDestroy = 0x1B;
constexpr uint8_t kOpUpdateSds = 0x1F;
constexpr uint8_t kOpQueryFpm = 0x20;
constexpr uint8_t kOpCommitFpm = 0x21;
constexpr uint8_t kOpNop = 0x24;
constexpr uint8_t kOpShmcPages = 0x2B;
constexpr uint8_t kOpFnConfig = 0x2D;

constexpr uint32_t kFpmWords = 16;
constexpr uint32_t kFpmTypes = 15;
constexpr uint32_t kFpmBaseUnit = 512;
constexpr uint32_t kPbleType = 14;
constexpr uint32_t kPageBytes = 4096;
// Three entries fit in the WQE itself and at most eight more come from host memory.
constexpr uint32_t kSdUpdateMax = 11;
constexpr uint32_t kSdIndexMask = 0xFFF;
constexpr uint64_t kSdValid = 0x1;
constexpr uint64_t kSdAddressMask = ~0xFFFull;
constexpr uint32_t kCeqIdLimit = 256;

// Extracts bits hi:lo, both inclusive, shifted down to bit 0: bits(w, 37, 32) shifts by 32 and
// masks with 0x3F. The full-width case has its own branch because shifting a 64-bit value by 64 is
// undefined in C++.
uint64_t bits(uint64_t w, uint32_t hi, uint32_t lo) {
    return (w >> lo) & ((hi - lo >= 63) ? ~0ull : ((1ull << (hi - lo + 1)) - 1));
}

// Bytes per object of each type as the engine lays them out (the fixed sizes of types 5, 8,
// 10 and 14 included).
uint64_t objectBytes(const PeFpmQuery& q, uint32_t type) {
    // For the types with a case here the layout ignores sizeShift; the others take it as a power
    // of two, so a shift of 4 means 16 bytes per object.
    switch (type) {
    case 5: return 8192;
    case 8:
    case 10: return 4;
    case kPbleType: return 8;
    default: return 1ull << q.sizeShift[type];
    }
}

// The HMC function a command names in word 2 (QUERY_FPM and COMMIT_FPM_VALUES bits 7:0,
// UPDATE_PE_SDS bits 5:0).
constexpr uint64_t kFpmFunctionMask = 0xFF;
// Six bits only, because UPDATE_PE_SDS keeps the 64-byte-aligned address of its extra entries in
// the rest of the same word.
constexpr uint64_t kSdsFunctionMask = 0x3F;

}  // namespace

// The PF's map. commitFpm always counts one object of type 5, so that maximum must be at least 1
// or every commit would be refused. With 16 segments of 2 MiB from index 0, a committed layout has
// to end within 32 MiB.
const PeFpmQuery kPeFpmQuery = {
    0,   // first SD index
    16,  // SDs the function may have
    {512, 1024, 64, 512, 16, 1, 1024, 1024, 256, 8192, 1024, 64, 16, 16, 0x100000},
    {4, 4, 4, 3, 4, 0, 2, 3, 2, 0, 2, 4, 4, 4, 3},
    4,   // type 8 divisor
    16,  // type 10 divisor
    0x5A,
    1,  // hash-table multiplier
    2,  // type 11 multiplier
};

// The helpers reach host memory, CQs and knobs through lambdas that capture this, so the engine
// has to stay at the address it was built at. data_ is given a reference to objects_, and the
// lambdas use the consume_ member rather than the moved-from parameter; the declaration order in
// the class sets both up in time.
ProtocolEngine::ProtocolEngine(Function& function, std::function<bool(const char*)> consume)
    : function_(function),
      consume_(std::move(consume)),
      objects_([this](uint64_t a, uint64_t* w, size_t n) { return readWords(a, w, n); },
               [this](uint64_t a, const uint64_t* w, size_t n) { return writeWords(a, w, n); }),
      data_(
          objects_, [this](uint64_t a, void* d, size_t n) { return readBytes(a, d, n); },
          [this](uint64_t a, const void* d, size_t n) { return writeBytes(a, d, n); },
          [this](uint32_t id, const std::array<uint64_t, 4>& cqe) { return putDataCqe(id, cqe); },
          [this](const char* knob) { return consume_(knob); }),
      mailbox_([this](const char* knob) { return consume_(knob); }) {}

// Address 0 counts as no address and fails, as does a host without physical memory; callers turn
// the false into a command error or stop taking WQEs.
bool ProtocolEngine::readBytes(uint64_t address, void* data, size_t length) {
    PhysicalMemory* memory = function_.host().physicalMemory();
    return memory != nullptr && address != 0 && memory->read(address, data, length);
}

bool ProtocolEngine::writeBytes(uint64_t address, const void* data, size_t length) {
    PhysicalMemory* memory = function_.host().physicalMemory();
    return memory != nullptr && address != 0 && memory->write(address, data, length);
}

// count is in 64-bit words, not bytes, and the words are copied as they lie in memory with no byte
// swap.
bool ProtocolEngine::readWords(uint64_t address, uint64_t* words, size_t count) {
    return readBytes(address, words, count * 8);
}

bool ProtocolEngine::writeWords(uint64_t address, const uint64_t* words, size_t count) {
    return writeBytes(address, words, count * 8);
}

bool ProtocolEngine::read(uint32_t offset, uint32_t* value) {
    switch (offset) {
    case kRegStatus: *value = up_ ? 1 : 0; return true;
    // Tail 5 with a pending failure reads 0x80000005.
    case kRegTail: *value = (tail_ & kTailMask) | (tailError_ ? kTailError : 0); return true;
    case kRegErrorCode:
        *value = errorCode_;
        // Only the flag is cleared; the code itself stays readable until another error overwrites
        // it.
        tailError_ = false;
        return true;
    case kRegCtxHigh: *value = contextHigh_; return true;
    case kRegPeEnabled: *value = function_.fault("pe_disabled") != 0 ? 0 : 1; return true;
    default: return mailbox_.read(offset, value);
    }
}

bool ProtocolEngine::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegCtxHigh: contextHigh_ = value; return true;
    case kRegCtxLow: {
        const uint64_t address = (uint64_t)contextHigh_ << 32 | value;
        // The test is on the joined address, so taking the CQP down needs the high half written as
        // 0 as well as the low one.
        if (address == 0) {
            up_ = false;
            return true;
        }
        // While the CQP is up, another non-zero address changes nothing: the driver has to take it
        // down before a new context is read.
        if (!up_) {
            // Ring position and valid-bit pass restart before the context is checked, so a refused
            // bring-up leaves an empty ring and the CQP down.
            sq_ = {};
            tail_ = 0;
            polarity_ = 1;
            uint64_t ctx[kCtxWords] = {};
            if (function_.fault("pe_cqp_down") != 0 || !readWords(address, ctx, kCtxWords)) {
                errorCode_ = (uint32_t)kPeMajorError << 16 | kPeMinorBadContext;
                return true;
            }
            // The size is encoded as a power of two: code 1 gives 4 WQEs and code 10 gives 2048.
            // Codes outside 1 to 10 or a zero ring base refuse the context.
            const uint32_t code = (uint32_t)bits(ctx[0], 11, 8);
            if (code < 1 || code > 10 || ctx[1] == 0) {
                errorCode_ = (uint32_t)kPeMajorError << 16 | kPeMinorBadContext;
                return true;
            }
            sq_ = {ctx[1], 1u << (code + 1)};
            cqpAddress_ = ctx[3];
            up_ = true;
        }
        return true;
    }
    case kRegDoorbell: processDoorbell(value); return true;
    case kRegPdInvalidate: ++pdInvalidates_; return true;
    case kRegCcqArm:
    case kRegCqRearm:
    case kRegAeqReturn: function_.storeRegister(offset, value); return true;
    // Each handler returns whether the offset was its own, and the first to claim it ends the
    // search; false means that no part of the engine knows the register.
    default: return vfPdInvalidate(offset) || mailbox_.write(offset, value) || data_.write(offset, value);
    }
}

// The ring state is left to the next bring-up, which clears it. The WQE count goes on across a
// reset, which keeps a fault armed by failWqeAt aimed at the right WQE.
void ProtocolEngine::reset() {
    up_ = false;
    hasCcq_ = false;
    hasAeq_ = false;
    cqs_.clear();
    ceqs_.clear();
    sds_.clear();
    vfFunctions_.clear();
    vfFpm_.clear();
    mailbox_.reset();
    committed_ = false;
    tailError_ = false;
    objects_.reset();
}

// Takes WQEs from the tail up to, not including, head, wrapping at the ring's end: with 4 slots,
// tail 3 and head 1, slots 3 and 0 are taken. A head equal to the tail means no work, and one
// outside the ring is ignored.
void ProtocolEngine::processDoorbell(uint32_t head) {
    if (!up_ || sq_.size == 0 || head >= sq_.size) {
        return;
    }
    while (tail_ != head) {
        const uint32_t index = tail_;
        std::array<uint64_t, 8> w = {};
        if (!readWords(sq_.base + (uint64_t)index * kWqeBytes, w.data(), w.size())) {
            return;
        }
        // The tail has not moved yet, so a later doorbell looks at this same slot again.
        if (bits(w[3], 63, 63) != polarity_) {
            return;  // not posted in this pass: the engine waits for it
        }
        // Counted before the comparison with failAt_, which is what makes failWqeAt(1) hit the
        // very next WQE.
        ++wqes_;
        Result r;
        const bool armed = failAt_ != 0 && wqes_ == failAt_;
        failStruck_ = failStruck_ || armed;
        // The armed fault is tested first, so it does not use up a pe_cqp_fail count when both
        // apply. Either way the command is not executed and engine state stays as it was.
        if (armed || consume_("pe_cqp_fail")) {
            r.major = kPeMajorError;
            r.minor = kPeMinorKnob;
        } else {
            r = execute((uint8_t)bits(w[3], 37, 32), w);
        }
        // The slot is consumed whatever the result, and before the completion is written; index
        // keeps the old position for the CQE.
        tail_ = (tail_ + 1) % sq_.size;
        if (tail_ == 0) {
            // Slots left over from the previous pass now carry the wrong valid bit and are not
            // mistaken for new WQEs.
            polarity_ ^= 1;
        }
        if (r.major != 0) {
            ++errors_;
        }
        // With no room in the CCQ the loop ends; WQEs behind this one wait for another doorbell.
        if (!complete(index, r)) {
            return;
        }
    }
}

// Returns whether the engine may go on to the next WQE. It looks at hasCcq_ after the command has
// run, so the CCQ's own create already completes into the new CCQ, while its destroy reports
// through the registers.
bool ProtocolEngine::complete(uint32_t index, const Result& r) {
    if (!hasCcq_ || !r.completes) {
        if (r.major != 0) {
            tailError_ = true;
            errorCode_ = (uint32_t)r.major << 16 | r.minor;
        }
        return true;
    }
    const uint64_t error = r.major != 0 ? 1 : 0;
    // Word 3 packs minor, major, WQE index and error bit: an unknown opcode in slot 3 gives
    // 0x0080000380000001.
    const std::array<uint64_t, 4> cqe = {0, cqpAddress_, r.value,
                                         (uint64_t)r.minor | (uint64_t)(error != 0 ? r.major : 0) << 16 |
                                             (uint64_t)(index & 0x3FFF) << 32 | error << 55};
    if (!putCqe(ccq_, cqe)) {
        tailError_ = true;
        errorCode_ = (uint32_t)kPeMajorError << 16 | kPeMinorCcqFull;
        return false;
    }
    return true;
}

// Shared by the CCQ and the data CQs. False means that nothing was written and the write position
// is unchanged: no ring, an unreadable shadow area or a full ring.
bool ProtocolEngine::putCqe(Cq& c, const std::array<uint64_t, 4>& entry) {
    uint64_t shadow[1] = {};
    // A large entry only spaces the ring wider; the same four words are written at its start.
    const uint32_t stride = c.large ? 64 : 32;
    if (c.ring.size == 0 || !readWords(c.shadow, shadow, 1)) {
        return false;
    }
    // The driver's head (shadow word 0) is the next entry it reads: one slot stays free.
    if ((c.write + 1) % c.ring.size == shadow[0] % c.ring.size && c.ring.size > 1) {
        // In a ring of 4 with the driver's head at 0, write position 3 is refused because
        // advancing would give 0 again, so three entries are the most that can be outstanding.
        return false;
    }
    std::array<uint64_t, 4> cqe = entry;
    // Bit 63 belongs to the ring, so whatever the caller left there is replaced by the valid bit
    // of the current pass.
    cqe[3] = (cqe[3] & ~(1ull << 63)) | (uint64_t)c.polarity << 63;
    // The status word goes last, as the engine makes an entry valid only when it is whole.
    writeWords(c.ring.base + (uint64_t)c.write * stride, cqe.data(), 3);
    writeWords(c.ring.base + (uint64_t)c.write * stride + 24, &cqe[3], 1);
    c.write = (c.write + 1) % c.ring.size;
    if (c.write == 0) {
        c.polarity ^= 1;
    }
    return true;
}

// The CCQ is kept apart from cqs_, so a data completion aimed at id 0 finds no queue and fails.
bool ProtocolEngine::putDataCqe(uint32_t cqId, const std::array<uint64_t, 4>& cqe) {
    const auto it = cqs_.find(cqId);
    return it != cqs_.end() && putCqe(it->second, cqe);
}

ProtocolEngine::Result ProtocolEngine::execute(uint8_t opcode, const std::array<uint64_t, 8>& w) {
    Result ok;
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    // Object commands are claimed before the switch, and the value they produce travels in ok to
    // word 2 of the completion.
    if (PeObjects::handles(opcode)) {
        return objects_.execute(opcode, w, &ok.value) ? ok : bad;
    }
    switch (opcode) {
    case kOpCqCreate:
    case kOpCqModify:
    case kOpCqDestroy: return cqCommand(opcode, w);
    case kOpCeqCreate: {
        const uint32_t id = (uint32_t)bits(w[3], 31, 0);
        const uint32_t count = (uint32_t)bits(w[2], 31, 0);
        // An id in use is refused rather than replaced. A zero ring address passes only with bit
        // 47 of word 3 set, the same bit cqCommand reads as a virtual mapping.
        if (id >= kCeqIdLimit || count == 0 || ceqs_.count(id) != 0 || (w[4] == 0 && bits(w[3], 47, 47) == 0)) {
            return bad;
        }
        ceqs_[id] = {w[4], count};
        return ok;
    }
    case kOpCeqDestroy: return ceqs_.erase((uint32_t)bits(w[3], 31, 0)) != 0 ? ok : bad;
    case kOpAeqCreate:
        if (hasAeq_ || bits(w[2], 31, 0) == 0 || (w[4] == 0 && bits(w[3], 47, 47) == 0)) {
            return bad;
        }
        hasAeq_ = true;
        aeq_ = {w[4], (uint32_t)bits(w[2], 31, 0)};
        return ok;
    case kOpAeqDestroy:
        if (!hasAeq_) {
            return bad;
        }
        hasAeq_ = false;
        return ok;
    case kOpUpdateSds: return updateSds(w);
    case kOpQueryFpm: return queryFpm(w);
    case kOpCommitFpm: return commitFpm(w);
    // Accepted only once the PF's FPM commit has succeeded, so the driver must commit first.
    case kOpShmcPages: return committed_ ? ok : bad;
    case kOpPmFuncTable: return pmFuncTable(w);
    case kOpFnConfig:
    case kOpNop: return ok;
    default: {
        Result unknown;
        unknown.major = kPeMajorError;
        unknown.minor = kPeMinorUnknownOpcode;
        return unknown;
    }
    }
}

// Id 0 names the CCQ and is held in ccq_; other ids live in cqs_. Creating an id that exists and
// destroying one that does not are both errors.
ProtocolEngine::Result ProtocolEngine::cqCommand(uint8_t opcode, const std::array<uint64_t, 8>& w) {
    Result ok;
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    const uint32_t id = (uint32_t)bits(w[3], 31, 0);
    const bool virtualMap = bits(w[3], 47, 47) != 0;
    if (opcode == kOpCqCreate) {
        // A fresh Cq starts at slot 0 with valid bit 1, so in a zeroed ring the first entry
        // written stands out.
        Cq c;
        c.ring = {w[4], (uint32_t)w[0]};
        c.shadow = w[5];
        c.large = bits(w[3], 61, 61) != 0;
        if (c.ring.size == 0 || (c.ring.base == 0 && !virtualMap) || c.shadow == 0) {
            return bad;
        }
        if (id == 0) {
            if (hasCcq_) {
                return bad;
            }
            hasCcq_ = true;
            ccq_ = c;
        } else {
            if (cqs_.count(id) != 0) {
                return bad;
            }
            cqs_[id] = c;
        }
        return ok;
    }
    if (opcode == kOpCqModify) {
        return id == 0 || cqs_.count(id) == 0 ? bad : ok;
    }
    if (id == 0) {
        if (!hasCcq_) {
            return bad;
        }
        hasCcq_ = false;  // its own destroy completes on the registers
        return ok;
    }
    return cqs_.erase(id) != 0 ? ok : bad;
}

ProtocolEngine::Result ProtocolEngine::queryFpm(const std::array<uint64_t, 8>& w) {
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    const PeFpmQuery* answer = fpmOf((uint32_t)(w[2] & kFpmFunctionMask));
    if (answer == nullptr) {
        return bad;
    }
    const PeFpmQuery& q = *answer;
    uint64_t buffer[kFpmWords] = {};
    // Segment range in word 0, first index low and count high: the PF's map gives
    // 0x0000001000000000.
    buffer[0] = q.firstSdIndex | (uint64_t)q.maxSds << 32;
    for (uint32_t type = 0; type < kFpmTypes; ++type) {
        if (type == 5) {
            continue;
        }
        // Word 0 is taken by the segment range, so types 0 to 4 move up one word; type 5 is not
        // reported, which lets types 6 to 14 sit at their own number.
        const uint32_t word = type < 5 ? type + 1 : type;
        // Words 8 and 10 carry the divisors in bits 63:32 instead of a size.
        buffer[word] = q.maxCount[type] | (type == 8 || type == 10 ? 0 : (uint64_t)q.sizeShift[type] << 32);
    }
    // Merged with OR because the loop has already put the maximum count in the low half.
    buffer[8] |= (uint64_t)q.type8Divisor << 32;
    buffer[10] |= (uint64_t)q.type10Divisor << 32;
    // For the PF's map this comes to 0x000000020001005A.
    buffer[15] = q.word15Low | (uint64_t)q.hteMult << 16 | (uint64_t)q.type11Mult << 32;
    return writeWords(w[4], buffer, kFpmWords) ? Result{} : bad;
}

// Reads the object count wanted per type, lays the types out one after another and answers in the
// same host buffer with base and count. Nothing is recorded until the layout fits and the answer
// has been written.
ProtocolEngine::Result ProtocolEngine::commitFpm(const std::array<uint64_t, 8>& w) {
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    const uint32_t fn = (uint32_t)(w[2] & kFpmFunctionMask);
    const PeFpmQuery* map = fpmOf(fn);
    uint64_t buffer[kFpmWords] = {};
    if (map == nullptr || !readWords(w[4], buffer, kFpmWords)) {
        return bad;
    }
    const PeFpmQuery& q = *map;
    std::array<uint32_t, 15> counts = {};
    for (uint32_t type = 0; type < kFpmTypes; ++type) {
        // Unlike the QUERY_FPM answer, this buffer is indexed by type directly. The driver's word
        // for type 5 is ignored and replaced by 1.
        counts[type] = type == 5 ? 1 : (uint32_t)buffer[type];
        if (counts[type] > q.maxCount[type]) {
            return bad;
        }
    }
    // Bases in order of type, each on a 512-byte unit (the page-buffer-list entries on a page).
    std::array<uint64_t, 15> bases = {};
    // One segment descriptor covers 2 MiB, so a first index of 1 starts the layout at 0x200000.
    uint64_t next = (uint64_t)q.firstSdIndex << 21;
    for (uint32_t type = 0; type < kFpmTypes; ++type) {
        const uint64_t align = type == kPbleType ? kPageBytes : kFpmBaseUnit;
        // Rounds up to the next multiple: 8193 with a 512-byte unit becomes 8704.
        next = (next + align - 1) / align * align;
        bases[type] = next;
        next += counts[type] * objectBytes(q, type);
        // The base goes back in 512-byte units. If the PF commits 512 objects of type 0 at 16
        // bytes each, type 1 starts at byte 8192 and its high half reads 16.
        buffer[type] = (bases[type] / kFpmBaseUnit) << 32 | counts[type];
    }
    if (next > ((uint64_t)q.firstSdIndex + q.maxSds) << 21 || !writeWords(w[4], buffer, kFpmWords)) {
        return bad;
    }
    // The address of the map, not its contents, tells the PF from a VF, so fpmOf has to return
    // kPeFpmQuery itself for the PF and never a copy.
    if (map != &kPeFpmQuery) {
        commitVf(fn, counts, bases);
        return Result{};
    }
    committedBase_ = bases;
    committedCount_ = counts;
    committed_ = true;
    return Result{};
}

// Collects the entries from the WQE and, if asked, from host memory, then applies them to the
// segment map of the function named in word 2. The first entry is always present; the second and
// third count only when bit 63 of their command word is set.
ProtocolEngine::Result ProtocolEngine::updateSds(const std::array<uint64_t, 8>& w) {
    Result bad;
    bad.major = kPeMajorError;
    bad.minor = kPeMinorBadCommand;
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    entries.emplace_back(w[0], w[1]);
    if (bits(w[4], 63, 63) != 0) {
        entries.emplace_back(w[4] & ~(1ull << 63), w[5]);
    }
    if (bits(w[6], 63, 63) != 0) {
        entries.emplace_back(w[6] & ~(1ull << 63), w[7]);
    }
    const uint32_t extra = (uint32_t)bits(w[3], 3, 0);
    // Extra entries are allowed only when all three places in the WQE are used.
    if (entries.size() + extra > kSdUpdateMax || (extra != 0 && entries.size() != 3)) {
        return bad;
    }
    if (extra != 0) {
        std::vector<uint64_t> more(2 * extra);
        // The low six bits are masked off because they hold the function id, not address.
        if (!readWords(w[2] & ~0x3Full, more.data(), more.size())) {
            return bad;
        }
        for (uint32_t i = 0; i < extra; ++i) {
            entries.emplace_back(more[2 * i], more[2 * i + 1]);
        }
    }
    const uint32_t fn = (uint32_t)(w[2] & kSdsFunctionMask);
    const PeFpmQuery* map = fpmOf(fn);
    std::map<uint32_t, uint64_t>* sds = sdsOf(fn);
    if (map == nullptr || sds == nullptr) {
        return bad;
    }
    // Every index is checked before any entry is applied, so one that is out of range leaves the
    // map untouched.
    for (const auto& [cmd, data] : entries) {
        if ((uint32_t)(cmd & kSdIndexMask) >= map->firstSdIndex + map->maxSds) {
            return bad;
        }
    }
    for (const auto& [cmd, data] : entries) {
        const uint32_t sd = (uint32_t)(cmd & kSdIndexMask);
        if ((data & kSdValid) != 0) {
            uint64_t probe = 0;
            // Reading a single word is enough to find out whether the address is backed; its
            // content is not used.
            if (!readWords(data & kSdAddressMask, &probe, 1)) {
                return bad;  // the backing page (or PD page) is not host memory
            }
            (*sds)[sd] = data;
        } else {
            // Clearing a segment that is not set is no error.
            sds->erase(sd);
        }
    }
    return Result{};
}

// The strike point is an absolute WQE count: after 7 WQEs, n = 1 stores 8. Disarming with 0 leaves
// failStruck_ alone, so a sweep can disarm first and then ask whether the fault struck.
void ProtocolEngine::failWqeAt(uint64_t n) {
    failAt_ = n == 0 ? 0 : wqes_ + n;
    if (n != 0) {
        failStruck_ = false;
    }
}

PeCounts ProtocolEngine::counts() const {
    PeCounts c;
    c.cqpUp = up_;
    c.ccq = hasCcq_;
    c.cqs = cqs_.size();
    c.ceqs = ceqs_.size();
    c.aeq = hasAeq_;
    c.validSds = sds_.size();
    c.fpmCommitted = committed_;
    c.wqes = wqes_;
    c.errors = errors_;
    c.pdInvalidates = pdInvalidates_;
    c.tableObjects = objects_.counts().objects();
    c.vfFunctions = vfFunctions_.size();
    for (const auto& [fn, vf] : vfFpm_) {
        c.vfSds += vf.sds.size();
        c.vfCommits += vf.committed ? 1 : 0;
    }
    // Added after the loop has summed the VF segments, so validSds covers PF and VFs together and
    // objects() must not add vfSds again.
    c.validSds += c.vfSds;
    c.vfPdInvalidates = vfPdInvalidates_;
    return c;
}

nlohmann::json ProtocolEngine::report() const {
    const PeCounts c = counts();
    return {{"cqp", c.cqpUp},
            {"ccq", c.ccq},
            {"cqs", c.cqs},
            {"ceqs", c.ceqs},
            {"aeq", c.aeq},
            {"sds", c.validSds},
            {"fpm_committed", c.fpmCommitted},
            {"wqes", c.wqes},
            {"errors", c.errors},
            {"table_objects", c.tableObjects}};
}

}  // namespace hostsim::selk
