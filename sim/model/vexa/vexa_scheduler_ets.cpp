// The ETS shares of the simulated 100-gigabit firmware's local DCB configuration carried into
// its transmit scheduler tree (vexa_scheduler.h, vexa_dcb_agent.h).
#include <algorithm>

#include "model/vexa/vexa_dcb_agent.h"
#include "model/vexa/vexa_scheduler.h"

namespace hostsim::vexa {

namespace {

constexpr uint8_t kTlvTypeOrg = 127;
constexpr uint8_t kIeeeOui[3] = {0x00, 0x80, 0xC2};
constexpr uint8_t kEtsConfigurationSubtype = 9;
constexpr size_t kEtsConfigurationLength = 25;
constexpr size_t kEtsPrioritiesAt = 7;  // from the TLV's start: header 2, OUI 3, subtype, flags
constexpr size_t kEtsSharesAt = 11;
constexpr size_t kTcWeightCir = 6;  // element data bytes of the CIR and EIR weights
constexpr size_t kTcWeightEir = 10;

}  // namespace

// Walks the TLVs from the front and stops at the first ETS configuration. On false, out is left as
// it was.
bool etsConfigurationOf(const std::vector<uint8_t>& mib, EtsShares& out) {
    for (size_t at = 0; at + 2 <= mib.size();) {
        const uint8_t* p = &mib[at];
        // The header is 16 bits, high byte first: 7 bits of type, then 9 of length. Bytes 0xFE
        // 0x19 give type 127 and length 25.
        const size_t length = (size_t)((p[0] << 8 | p[1]) & 0x1FF);
        const uint8_t type = (uint8_t)(p[0] >> 1);
        // Type 0 ends the list, and a TLV running past the MIB ends the search before its body is
        // read.
        if (type == 0 || at + 2 + length > mib.size()) {
            return false;
        }
        // The length test comes first because it keeps the fixed offsets read below, up to byte
        // 18, inside the TLV.
        if (type == kTlvTypeOrg && length >= kEtsConfigurationLength && std::equal(kIeeeOui, kIeeeOui + 3, p + 2) &&
            p[5] == kEtsConfigurationSubtype) {
            out.classes = 1;
            for (size_t i = 0; i < 4; ++i) {
                // Each byte names the classes of two priorities, one per nibble: 0x12 names 1 and
                // 2, which makes classes at least 3.
                const uint8_t pair = p[kEtsPrioritiesAt + i];
                out.classes = std::max<uint8_t>(out.classes, (uint8_t)(((pair >> 4) & 7) + 1));
                out.classes = std::max<uint8_t>(out.classes, (uint8_t)((pair & 7) + 1));
            }
            std::copy(p + kEtsSharesAt, p + kEtsSharesAt + out.shares.size(), out.shares.begin());
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// Only adds class nodes: a configuration with fewer classes leaves the extra nodes and their
// weights alone. ets.classes must not exceed the 8 entries of shares.
void Scheduler::applyEts(const EtsShares& ets) {
    while (nodes_.at(root_).children.size() < ets.classes && nodes_.at(root_).children.size() < maxChildren()) {
        make(root_, 1, kSchedTypeTrafficClass);
    }
    const std::vector<uint32_t> classes = nodes_.at(root_).children;
    for (size_t tc = 0; tc < classes.size() && tc < ets.classes; ++tc) {
        SchedNode& node = nodes_.at(classes[tc]);
        // A share of 0 becomes weight 1; weights are stored low byte first.
        const uint16_t weight = std::max<uint16_t>(1, ets.shares[tc]);
        node.data[kTcWeightCir] = (uint8_t)weight;
        node.data[kTcWeightCir + 1] = (uint8_t)(weight >> 8);
        node.data[kTcWeightEir] = (uint8_t)weight;
        node.data[kTcWeightEir + 1] = (uint8_t)(weight >> 8);
    }
}

}  // namespace hostsim::vexa
