// The simulated 100-gigabit switch's VSIs and its configuration (vexa_switch_vsis.h).
#include "model/vexa/vexa_switch_vsis.h"

#include <cstring>

namespace hostsim::vexa {

namespace {

// Answers the switch-configuration and VSI commands from a map of VSI number to flags and
// properties block. Configuration and add have their own paths, while update, read and free first
// share one lookup of the number named in the descriptor. Those that succeed end in answerCounts,
// as add does, so the counts are taken after the change. A refused command leaves the map as it
// was.
constexpr uint16_t kVsiNumberMask = 0x03FF;
constexpr uint16_t kVsiNumberValid = 0x8000;
constexpr uint16_t kElementTypeShift = 14;
constexpr uint16_t kElementPhysicalPort = 0;
constexpr uint16_t kElementVsi = 2;
constexpr size_t kElementBytes = 6;

void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

}  // namespace

void SwitchVsis::clear() {
    vsis_.clear();
    // The default VSI goes back in at once, so its number stays taken and an add from the pool
    // skips it.
    vsis_[defaultVsi()] = Vsi{};
}

const Vsi* SwitchVsis::find(uint16_t number) const {
    auto it = vsis_.find(number);
    return it == vsis_.end() ? nullptr : &it->second;
}

void SwitchVsis::answerCounts(Descriptor& d) const {
    d.set16(20, (uint16_t)vsis_.size());
    // Cannot wrap: every key is below kMaxVsis, since add checks its number and the default is at
    // most 8 + 255. With only the default VSI left this answers 767.
    d.set16(22, (uint16_t)(kMaxVsis - vsis_.size()));
}

uint16_t SwitchVsis::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    if (d.opcode() == kOpcodeGetSwitchConfig) {
        return switchConfig(d, buffer, dataBack);
    }
    if (d.opcode() == kOpcodeAddVsi) {
        return add(d, buffer);
    }
    const uint16_t word = d.u16(16);
    const uint16_t number = (uint16_t)(word & kVsiNumberMask);
    // The mask lets numbers up to 1023 through, so the range needs its own test: 0x8300 is valid
    // by its top bit but names 768 and is refused.
    if ((word & kVsiNumberValid) == 0 || number >= kMaxVsis) {
        return kRcInvalid;
    }
    auto it = vsis_.find(number);
    if (it == vsis_.end()) {
        return kRcNoEntry;
    }
    switch (d.opcode()) {
    case kOpcodeUpdateVsi:
        if (buffer.size() != kVsiPropertiesBytes) {
            return kRcInvalid;
        }
        memcpy(it->second.properties.data(), buffer.data(), kVsiPropertiesBytes);
        break;
    case kOpcodeGetVsiParams:
        if (buffer.size() != kVsiPropertiesBytes) {
            return kRcInvalid;
        }
        memcpy(buffer.data(), it->second.properties.data(), kVsiPropertiesBytes);
        d.set16(16, number);
        dataBack = true;
        break;
    default:  // free
        if (number == defaultVsi()) {
            return kRcNotPermitted;
        }
        vsis_.erase(it);
        break;
    }
    answerCounts(d);
    return kRcOk;
}

uint16_t SwitchVsis::add(Descriptor& d, const std::vector<uint8_t>& buffer) {
    if (buffer.size() != kVsiPropertiesBytes) {
        return kRcInvalid;
    }
    const uint16_t word = d.u16(16);
    uint16_t number = (uint16_t)(word & kVsiNumberMask);
    if ((word & kVsiNumberValid) != 0) {
        if (number >= kMaxVsis) {
            return kRcInvalid;
        }
        if (vsis_.count(number) != 0) {
            return kRcExists;
        }
    } else {
        // The lowest free number wins, so a freed number is handed out again first. For PF 0 the
        // pool gives 0 to 7, skips the default 8 and goes on with 9.
        number = 0;
        while (number < kMaxVsis && vsis_.count(number) != 0) {
            ++number;
        }
        if (number == kMaxVsis) {
            return kRcNoSpace;
        }
    }
    // The subscript creates the entry, so it must stay behind all the checks above.
    Vsi& vsi = vsis_[number];
    vsi.flags = d.u16(22);
    memcpy(vsi.properties.data(), buffer.data(), kVsiPropertiesBytes);
    d.set16(16, number);
    answerCounts(d);
    return kRcOk;
}

uint16_t SwitchVsis::switchConfig(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) const {
    // The function sees its physical port and its default VSI, in one answer.
    if (buffer.size() < 2 * kElementBytes) {
        return kRcNoSpace;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    put16(&buffer[0], (uint16_t)(kElementPhysicalPort << kElementTypeShift | pf_));
    put16(&buffer[2], pf_);
    put16(&buffer[4], pf_);
    // The type sits in the top two bits over the number: for PF 0, 2 << 14 | 8 is 0x8008.
    put16(&buffer[kElementBytes], (uint16_t)(kElementVsi << kElementTypeShift | defaultVsi()));
    put16(&buffer[kElementBytes + 2], pf_);
    put16(&buffer[kElementBytes + 4], pf_);
    d.set16(18, 0);
    d.set16(20, 2);
    dataBack = true;
    return kRcOk;
}

}  // namespace hostsim::vexa
