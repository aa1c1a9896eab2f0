// The translation of a virtual function's register offsets (parvox_vf.h).
#include "parvox_vf.h"

#include "parvox_generations.h"
#include "parvox_mbx.h"
#include "parvox_registers.h"

namespace {

constexpr uint32_t kRxBlock = PARVOX_VF_RX_QUEUES;
constexpr uint32_t kRxHighBlock = 0xC000;  // receive queues from 64 on
constexpr uint32_t kRxHighFirstQueue = 64;
constexpr uint32_t kTxBlock = PARVOX_VF_TX_QUEUES;
constexpr uint32_t kTxPhysicalBlock = 0x6000;
constexpr uint32_t kBlockBytes = PARVOX_VF_QUEUES * PARVOX_QUEUE_STRIDE;

// The per-queue registers of each block, by their offset inside a queue's 64 bytes.
bool _isRxQueueRegister(uint32_t low) { return (low <= 0x18 && low % 4 == 0) || low == 0x28; }
bool _isTxQueueRegister(uint32_t low) {
    return (low <= 0x10 && low % 4 == 0) || low == 0x18 || low == 0x28 || low == 0x38 || low == 0x3C;
}

// One register (or run of registers) and where it lands: base + per-index stride.
struct VfRegister {
    uint32_t offset;
    uint32_t base;
    uint32_t stride;
};
constexpr VfRegister kRegisters[] = {
    {0x0000, 0x0300, 4},  {PARVOX_VF_LINKS, PARVOX_LINKS, 0},
    {0x0100, 0x0B00, 4},  {0x0104, 0x0C00, 4},
    {0x0108, 0x0D00, 4},  {0x010C, 0x0E00, 4},
    {0x0110, 0x0F00, 4},  {0x0114, 0x4D00, 4},
    {0x0140, 0x4E00, 4},  {0x02FC, 0x4C00, 4},
    {0x0300, 0xEA00, 4},  {PARVOX_VF_GOOD_RX_PACKETS, 0x101C, 64},
    {PARVOX_VF_GOOD_RX_OCTETS, 0x1020, 64}, {0x1024, 0xD020, 64},
    {PARVOX_VF_MULTICAST_RX_PACKETS, 0xD01C, 64}, {PARVOX_VF_GOOD_TX_PACKETS, 0x8300, 4},
    {PARVOX_VF_GOOD_TX_OCTETS, 0x8400, 8},  {0x2024, 0x8404, 8},
};

}  // namespace

uint32_t parvox_translate_vf_register(uint32_t offset, uint32_t index) {
    // The whole message buffer: all of its words land in the physical function's buffer of
    // this virtual function (naming only its first four would put the rest of a longer
    // message into the physical function's own registers at 0x210 on).
    if (offset >= PARVOX_VFMBMEM && offset < PARVOX_VFMBMEM + 4 * PARVOX_MBX_SIZE && offset % 4 == 0) {
        return PARVOX_PFMBMEM_BASE + PARVOX_PFMBMEM_STRIDE * index + (offset - PARVOX_VFMBMEM);
    }
    for (const VfRegister& r : kRegisters) {
        if (r.offset == offset) {
            return r.base + r.stride * index;
        }
    }
    const uint32_t queueBase = PARVOX_VF_QUEUES * index;
    if (offset >= kRxBlock && offset < kRxBlock + kBlockBytes && _isRxQueueRegister(offset % PARVOX_QUEUE_STRIDE)) {
        const uint32_t queue = queueBase + (offset - kRxBlock) / PARVOX_QUEUE_STRIDE;
        const uint32_t low = offset % PARVOX_QUEUE_STRIDE;
        return queue < kRxHighFirstQueue ? kRxBlock + PARVOX_QUEUE_STRIDE * queue + low
                                         : kRxHighBlock + PARVOX_QUEUE_STRIDE * queue + low;
    }
    if (offset >= kTxBlock && offset < kTxBlock + kBlockBytes && _isTxQueueRegister(offset % PARVOX_QUEUE_STRIDE)) {
        const uint32_t queue = queueBase + (offset - kTxBlock) / PARVOX_QUEUE_STRIDE;
        return kTxPhysicalBlock + PARVOX_QUEUE_STRIDE * queue + offset % PARVOX_QUEUE_STRIDE;
    }
    return offset;
}
