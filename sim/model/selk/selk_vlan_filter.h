// The VLAN filtering and port VLAN of the simulated 40-gigabit adapter's main VSI.
//
// The VSI's VLAN section (an update of the VSI properties whose valid-sections word, bytes 0-1,
// has bit 2) carries the port VLAN in bytes 8-9 and the VLAN flags in byte 12; this model reads
// two of those flags (placeholders: the firmware's meaning of the bits is not given):
//   bit 2 (kVlanInsertPort)   the port VLAN is inserted into every frame the VSI sends that
//                             has no tag of its own
//   bit 4 (kVlanFilterTagged) a received tagged frame is taken only when a VLAN filter of its
//                             destination address names its VLAN
//   bits 0-1 = 3 with bit 3 clear (kVlanStrip)
//                             a received tagged frame leaves its tag in the write-back (the
//                             first word's bits 16-31, status bit 2) and its data without it
// and the security section (valid bit 1) byte 6: bit 1 or 2 (kVlanPruning, placeholders) takes a
// received tagged frame only when a VLAN filter of its destination names its VLAN. A frame
// tagged with VLAN 0 (a priority tag) is taken whatever the filters say.
// A MAC/VLAN filter element added (0x0250) whose flags have neither bit 2 nor bit 3 (the
// address alone, any VLAN: placeholders) is a VLAN filter of its VLAN (0 included): it names its address with that VLAN and leaves the address
// filters alone; a removal (0x0251) of an address with a VLAN it names removes that VLAN
// filter; any other removal is an address filter's, except that one naming a VLAN (neither
// bit) of an address without an address filter is answered "no entry" and changes nothing.
//
// Knobs (function): vlan_filter_blind (tagged frames are taken whatever their VLAN; the tag is
// still stripped where the VSI says so), vlan_strip_blind (every frame keeps its tag),
// port_vlan_ignored (the port VLAN is never inserted).
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint8_t kVlanInsertPort = 0x04;
constexpr uint8_t kVlanFilterTagged = 0x10;
constexpr uint8_t kVlanStripMode = 0x03;
constexpr uint8_t kVlanKeepTag = 0x08;
constexpr uint8_t kVlanPruning = 0x06;

class VlanFilter {
public:
    explicit VlanFilter(Function& function) : function_(function) {}
    // The VSI properties of an update.
    void updateVsi(const std::vector<uint8_t>& properties);
    // One 16-byte MAC/VLAN element: true when it is a VLAN filter's (added or removed here);
    // `missing` tells a removal naming a VLAN that no VLAN filter has.
    bool element(const uint8_t* bytes, bool add, bool* missing);
    // The port VLAN into a frame the VSI sends without a tag of its own.
    void tag(std::vector<uint8_t>& frame) const;
    // False when the VLAN filtering drops the received frame.
    bool accepts(const uint8_t* frame, size_t length) const;
    // Takes the tag out of a received frame's data bytes when the VSI strips tags; the tag
    // control word taken, or -1 when the frame keeps it.
    int strip(std::vector<uint8_t>& data) const;
    void reset();
    size_t filters() const { return filters_.size(); }

private:
    Function& function_;
    uint16_t portVlan_ = 0;
    uint8_t flags_ = 0;
    bool pruning_ = false;
    std::set<std::pair<std::array<uint8_t, 6>, uint16_t>> filters_;
};

}  // namespace hostsim::selk
