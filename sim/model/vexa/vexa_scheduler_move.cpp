// The simulated 100-gigabit firmware's move of scheduler elements to a new parent (0x0408):
// the buffer names the current parent, the new parent, a count and the elements; each element
// goes with its whole subtree. Nothing moves unless every element can.
#include <algorithm>

#include "model/vexa/vexa_scheduler.h"

namespace hostsim::vexa {

namespace {

constexpr size_t kMoveHeader = 12;  // current parent, new parent, count, reserved
constexpr size_t kMoveCountAt = 8;

uint32_t le32At(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

}  // namespace

uint16_t Scheduler::move(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t n = d.u16(16);
    if (n == 0 || buffer.size() < kMoveHeader + 4u * n ||
        (uint16_t)(buffer[kMoveCountAt] | buffer[kMoveCountAt + 1] << 8) != n) {
        return kRcInvalid;
    }
    const uint32_t from = le32At(buffer, 0);
    const uint32_t to = le32At(buffer, 4);
    const SchedNode* oldParent = find(from);
    const SchedNode* newParent = find(to);
    if (oldParent == nullptr || newParent == nullptr) {
        return kRcNoEntry;
    }
    if (newParent->layer != oldParent->layer) {
        return kRcInvalid;
    }
    for (uint16_t i = 0; i < n; ++i) {
        const SchedNode* node = find(le32At(buffer, kMoveHeader + 4u * i));
        if (node == nullptr || node->parent != from) {
            return kRcNoEntry;
        }
    }
    if (from != to && newParent->children.size() + n > maxChildren()) {
        return kRcNoSpace;
    }
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t teid = le32At(buffer, kMoveHeader + 4u * i);
        if (from == to) {
            continue;
        }
        std::vector<uint32_t>& siblings = nodes_[from].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), teid), siblings.end());
        nodes_[to].children.push_back(teid);
        nodes_[teid].parent = to;
    }
    d.set16(18, n);
    return kRcOk;
}

}  // namespace hostsim::vexa
