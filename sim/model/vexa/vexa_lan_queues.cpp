// The simulated 100-gigabit firmware's LAN transmit queues and the device's view of the
// packed queue contexts (vexa_lan_queues.h).
#include "model/vexa/vexa_lan_queues.h"

#include <algorithm>
#include <set>

namespace hostsim::vexa {

namespace {

// An add buffer is a run of groups: an 8-byte header (parent TEID in bytes 0 to 3, queue count in
// byte 4), then 48 bytes per queue. An entry holds the queue id at 0, the leaf TEID at 4 and the
// packed context at 8.
constexpr size_t kGroupHeader = 8;
constexpr size_t kQueueEntry = 48;
constexpr size_t kEntryTeid = 4;
constexpr size_t kEntryContext = 8;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
// The high half is widened to unsigned before the shift; as a promoted int, a value of 0x8000 or
// more would be shifted into the sign bit.
uint32_t le32(const uint8_t* p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

}  // namespace

// Entries stand in the order of TxContextField, which indexes the unpacked array. The fields
// adjoin without gaps and end at bit 170, inside the 176 bits of 22 bytes.
const std::array<ContextField, kTxContextFields> kTxContextLayout = {{
    {0, 57},  {57, 3},   {60, 5},  {65, 3},  {68, 10},  {78, 2},  {80, 10}, {90, 1},   {91, 1},
    {92, 1},  {93, 8},   {101, 1}, {102, 1}, {103, 1},  {104, 1}, {105, 9}, {114, 14}, {128, 1},
    {129, 6}, {135, 13}, {148, 4}, {152, 1}, {153, 11}, {164, 1}, {165, 1}, {166, 2},  {168, 3},
}};

// Same order rule with RxContextField, but this layout has gaps, such as bits 21 to 31, that no
// field reports.
const std::array<ContextField, kRxContextFields> kRxContextLayout = {{
    {0, 13},  {13, 8},  {32, 57}, {89, 13},  {102, 7}, {109, 5}, {114, 2}, {116, 1}, {117, 1}, {119, 1},
    {120, 4}, {124, 2}, {127, 1}, {174, 14}, {193, 1}, {194, 1}, {195, 1}, {196, 1}, {198, 3}, {201, 1},
}};

// Gathers the field bit by bit, lowest first, so it may straddle bytes. Field {57, 3} reads bits 1
// to 3 of byte 7: 0x0A there gives 5. Bits past `size` count as 0, and a width above 64 would
// overrun the shift.
uint64_t contextBits(const uint8_t* packed, size_t size, ContextField field) {
    uint64_t value = 0;
    for (uint32_t b = 0; b < field.width; ++b) {
        const uint32_t bit = field.lsb + b;
        if (bit / 8 < size && ((packed[bit / 8] >> (bit % 8)) & 1) != 0) {
            value |= 1ull << b;
        }
    }
    return value;
}

// The pointer refers into the map: it stays good while other queues come and go, but not past this
// queue's removal or clear().
const TxQueue* LanQueues::find(uint16_t id) const {
    auto it = queues_.find(id);
    return it == queues_.end() ? nullptr : &it->second;
}

// Any opcode but add runs as a disable, so callers need to test handles() first.
uint16_t LanQueues::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, Scheduler& scheduler) {
    return d.opcode() == kOpcodeAddTxQueues ? add(d, buffer, dataBack, scheduler) : disable(d, buffer, scheduler);
}

uint16_t LanQueues::add(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, Scheduler& scheduler) {
    const uint8_t groups = d.u8(16);
    // First the whole buffer is checked; only then is anything taken.
    std::vector<TxQueue> added;
    // Ids seen in this command; queues_ does not know them until the second pass, so it could not
    // catch a repeat within the buffer.
    std::set<uint16_t> ids;
    size_t at = 0;
    for (uint8_t g = 0; g < groups; ++g) {
        if (at + kGroupHeader > buffer.size()) {
            return kRcInvalid;
        }
        const uint32_t parent = le32(&buffer[at]);
        const uint8_t n = buffer[at + 4];
        // The count is checked against the bytes left before any entry is read: two queues need 8
        // + 96 = 104 bytes from the group's start.
        if (n == 0 || at + kGroupHeader + kQueueEntry * n > buffer.size()) {
            return kRcInvalid;
        }
        // Groups may share a parent, and no leaf has been added yet, so queues accepted earlier
        // for it are counted in. Groups of 3 and 2 under one parent ask for room for 3, then 5.
        const size_t earlier =
            (size_t)std::count_if(added.begin(), added.end(), [&](const TxQueue& q) { return q.parent == parent; });
        const uint16_t room = scheduler.canAddLeaves(parent, earlier + n);
        if (room != kRcOk) {
            return room;
        }
        for (uint8_t k = 0; k < n; ++k) {
            const uint8_t* entry = &buffer[at + kGroupHeader + kQueueEntry * k];
            TxQueue q;
            q.id = le16(entry);
            q.parent = parent;
            q.context = unpackContext(entry + kEntryContext, kTxContextBytes, kTxContextLayout);
            if (queues_.count(q.id) != 0 || !ids.insert(q.id).second) {
                return kRcExists;
            }
            added.push_back(q);
        }
        at += kGroupHeader + kQueueEntry * n;
    }
    // Bytes left over after the last group fail the command. The zero test is needed because an
    // empty buffer with no groups would otherwise match in size.
    if (at != buffer.size() || groups == 0) {
        return kRcInvalid;
    }
    if (queues_.size() + added.size() > kMaxLanTxQueues) {
        return kRcNoSpace;
    }
    // The TEIDs of the new leaves go back in the buffer.
    at = 0;
    // Runs across groups, matching `added`, which the first pass filled in the same buffer order.
    size_t next = 0;
    for (uint8_t g = 0; g < groups; ++g) {
        const uint8_t n = buffer[at + 4];
        for (uint8_t k = 0; k < n; ++k, ++next) {
            TxQueue& q = added[next];
            q.teid = scheduler.addLeaf(q.parent);
            put32(&buffer[at + kGroupHeader + kQueueEntry * k + kEntryTeid], q.teid);
            // Stored only once the TEID is set, since disable() later hands that TEID to the
            // scheduler.
            queues_[q.id] = q;
        }
        at += kGroupHeader + kQueueEntry * n;
    }
    // Set on success alone; the refusals above leave the caller's flag as it was.
    dataBack = true;
    return kRcOk;
}

uint16_t LanQueues::disable(Descriptor& d, const std::vector<uint8_t>& buffer, Scheduler& scheduler) {
    const uint8_t groups = d.u8(17);
    if (groups == 0) {
        return kRcOk;  // a reset's completion: nothing named
    }
    if (groups != 1 || buffer.size() < 6) {
        return kRcInvalid;
    }
    const uint32_t parent = le32(&buffer[0]);
    const uint8_t n = buffer[4];
    // Ids start at byte 6, two bytes each, so two queues need at least 10 bytes. Unlike add(), a
    // longer buffer is accepted.
    if (n == 0 || buffer.size() < 6u + 2u * n) {
        return kRcInvalid;
    }
    for (uint8_t k = 0; k < n; ++k) {
        const TxQueue* q = find(le16(&buffer[6 + 2 * k]));
        // The parent has to match too, because the removal below passes it to the scheduler along
        // with each leaf.
        if (q == nullptr || q->parent != parent) {
            return kRcNoEntry;
        }
    }
    for (uint8_t k = 0; k < n; ++k) {
        const uint16_t id = le16(&buffer[6 + 2 * k]);
        (void)scheduler.removeLeaf(parent, queues_[id].teid);
        queues_.erase(id);
    }
    return kRcOk;
}

}  // namespace hostsim::vexa
