// The simulated protocol engine's data path: what a QP's doorbell sets going. The engine reads
// the QP's send queue from host memory (its base, ring size and receive-WQE size from the
// 248-byte context the QP was created with) from its own SQ position on, takes every WQE whose
// valid bit is the pass's, and executes it between two QPs of the function: SEND into the
// peer's next posted receive, RDMA WRITE and READ against the peer's registered memory, the
// fast register and local invalidate of a steering tag, NOPs (padding included). Memory is
// named by a fragment's STag (index << 8 | key) and an address within the registration; the
// STag must be registered, of the QP's protection domain, and hold the whole range. After the
// last WQE taken the engine writes its SQ position into word 0 of the QP's shadow area.
//
// The peer of a QP is the other live QP of the function whose local port (context word 3 bits
// 47:32) is this QP's remote port (bits 63:48), the lowest id first. Completions go to the CQ
// of context word 17 (bits 16:0 the send queue's, bits 48:32 the receive queue's), with the
// QP's completion context (context word 21) in CQE word 1: receive completions always, send
// completions when the WQE is signaled (header bit 62). An operation that cannot be done
// completes with the error bit and major code kPeMajorError, minor one of kPeData* below.
//
// Registers (PF): 0x3E3000 the QP doorbell (written with the QP id), 0x3C4200 the CQ doorbell
// (an arm; counted). Knobs: pe_data_corrupt (counted) the next N payloads placed have their
// first byte inverted; pe_cqe_drop (counted) the next N data completions are not written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/selk/selk_pe_objects.h"

namespace hostsim::selk {

// Placeholders: the engine's own data-path error codes are not given.
constexpr uint16_t kPeDataNoReceive = 0x0101;
constexpr uint16_t kPeDataBadStag = 0x0102;
constexpr uint16_t kPeDataTooLong = 0x0103;
constexpr uint16_t kPeDataNoPeer = 0x0104;
constexpr uint16_t kPeDataUnsupported = 0x0105;
// The largest message the model moves (a placeholder bound: the engine's own is not given).
constexpr uint64_t kPeDataMaxMessage = 1ull << 24;

struct PeDataCounts {
    uint64_t doorbells = 0;
    uint64_t cqArms = 0;
    uint64_t wqes = 0;
    uint64_t bytesPlaced = 0;
    uint64_t completions = 0;
    uint64_t errors = 0;       // completions with the error bit
    uint64_t cqOverflows = 0;  // completions a full CQ could not take
};

class PeDataPath {
public:
    using Bytes = std::function<bool(uint64_t address, void* data, size_t length)>;
    using ConstBytes = std::function<bool(uint64_t address, const void* data, size_t length)>;
    // Writes one data CQE (words 0-3, the valid bit added by the CQ) into CQ `id`.
    using CqeWriter = std::function<bool(uint32_t id, const std::array<uint64_t, 4>& cqe)>;

    PeDataPath(PeObjects& objects, Bytes read, ConstBytes write, CqeWriter cqe,
               std::function<bool(const char*)> consume);

    bool write(uint32_t offset, uint32_t value);
    const PeDataCounts& counts() const { return counts_; }

private:
    struct Queue;
    struct Segment {
        uint64_t physical;
        uint32_t length;
    };
    void ring(uint32_t qpId);
    // Executes the WQE; false: the engine waits (nothing more is taken).
    void execute(uint32_t qpId, PeQp& qp, uint32_t slot, const std::array<uint64_t, 16>& w, uint32_t slots);
    bool resolve(uint32_t stag, uint64_t address, uint64_t length, uint16_t pd, Segment* out);
    bool gather(const std::array<uint64_t, 16>& w, uint32_t frags, uint16_t pd, std::vector<uint8_t>* data,
                uint16_t* minor);
    bool scatterReceive(uint32_t peerId, PeQp& peer, const std::vector<uint8_t>& data, uint32_t* wqeIndex,
                        uint16_t* minor);
    uint32_t peerOf(uint32_t qpId, const PeQp& qp) const;
    void complete(const PeQp& qp, uint32_t qpId, bool send, uint8_t opcode, uint32_t wqeIndex, uint32_t bytes,
                  uint16_t minor);

    PeObjects& objects_;
    Bytes read_;
    ConstBytes write_;
    CqeWriter cqe_;
    std::function<bool(const char*)> consume_;
    PeDataCounts counts_;
};

}  // namespace hostsim::selk
