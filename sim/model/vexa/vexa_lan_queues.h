// The LAN transmit queues the simulated 100-gigabit firmware keeps for its function: the
// add (0x0C30) and disable (0x0C31) commands, each queue's leaf TEID, its parent and the
// transmit context unpacked from the bytes the driver packed, and the receive-queue context
// as the device reads it from its register window. Each queue is a leaf of the scheduler
// tree (vexa_scheduler.h) under the queue-group node its group names.
//
// Answers: a buffer whose groups do not add up to its size, or a group of no queue, 14; a
// queue id that is there already, 13 (nothing of the command is taken); more queues than the
// function may hold (kMaxLanTxQueues), 16; a parent that is not a node of the queue-group
// layer, 2 (unknown) or 14 (another layer); a parent without room for the group's leaves, 16;
// a disable naming a queue that is not there or not under the given parent, 2 (nothing is
// removed).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "model/vexa/vexa_descriptor.h"
#include "model/vexa/vexa_scheduler.h"

namespace hostsim::vexa {

constexpr uint16_t kOpcodeAddTxQueues = 0x0C30;
constexpr uint16_t kOpcodeDisableTxQueues = 0x0C31;
// How many LAN transmit queues one function may hold. The device's own limit is not known;
// this placeholder is the number of transmit queues a function of the model is given.
constexpr uint32_t kMaxLanTxQueues = 256;

// A field of a packed queue context: its lowest bit and its width.
struct ContextField {
    uint16_t lsb;
    uint16_t width;
};
// The transmit LAN queue context as the device reads it (22 bytes).
constexpr size_t kTxContextBytes = 22;
enum TxContextField : size_t {
    kTxBase,
    kTxPort,
    kTxCgd,
    kTxPf,
    kTxVmvf,
    kTxVmvfType,
    kTxSourceVsi,
    kTxTimeSync,
    kTxInternalUsage,
    kTxAltVlan,
    kTxCpuId,
    kTxWriteBackMode,
    kTxTphDescriptorRead,
    kTxTphRead,
    kTxTphDescriptorWrite,
    kTxCompletionQueue,
    kTxQueueInFunction,
    kTxNotificationMode,
    kTxAdjustProfile,
    kTxLength,
    kTxQuantaProfile,
    kTxSegmentation,
    kTxSegmentationQueue,
    kTxLegacyInterrupt,
    kTxDrop,
    kTxCacheProfile,
    kTxShaperProfile,
    kTxContextFields
};
extern const std::array<ContextField, kTxContextFields> kTxContextLayout;
// The receive LAN queue context (32 bytes, 8 register dwords).
constexpr size_t kRxContextBytes = 32;
enum RxContextField : size_t {
    kRxHead,
    kRxCpuId,
    kRxBase,
    kRxLength,
    kRxDataBuffer,
    kRxHeaderBuffer,
    kRxDescriptorType,
    kRxDescriptorSize,
    kRxCrcStrip,
    kRxL2TagSelect,
    kRxHeaderSplit0,
    kRxHeaderSplit1,
    kRxShowIv,
    kRxMaxFrame,
    kRxTphDescriptorRead,
    kRxTphDescriptorWrite,
    kRxTphData,
    kRxTphHead,
    kRxLowThreshold,
    kRxPrefetch,
    kRxContextFields
};
extern const std::array<ContextField, kRxContextFields> kRxContextLayout;

// A field of a packed context.
uint64_t contextBits(const uint8_t* packed, size_t size, ContextField field);
template <size_t N>
std::array<uint64_t, N> unpackContext(const uint8_t* packed, size_t size, const std::array<ContextField, N>& layout) {
    std::array<uint64_t, N> values{};
    for (size_t i = 0; i < N; ++i) {
        values[i] = contextBits(packed, size, layout[i]);
    }
    return values;
}

struct TxQueue {
    uint16_t id = 0;
    uint32_t teid = 0;
    uint32_t parent = 0;
    std::array<uint64_t, kTxContextFields> context{};
};

class LanQueues {
public:
    static bool handles(uint16_t opcode) { return opcode == kOpcodeAddTxQueues || opcode == kOpcodeDisableTxQueues; }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, Scheduler& scheduler);

    const TxQueue* find(uint16_t id) const;
    size_t count() const { return queues_.size(); }
    // A reset of the function takes every queue away.
    void clear() { queues_.clear(); }

private:
    uint16_t add(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, Scheduler& scheduler);
    uint16_t disable(Descriptor& d, const std::vector<uint8_t>& buffer, Scheduler& scheduler);

    std::map<uint16_t, TxQueue> queues_;
};

}  // namespace hostsim::vexa
