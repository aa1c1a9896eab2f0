// The simulated firmware's LLDP agent and DCB settings.
#include "model/vexa/vexa_dcb_agent.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hostsim::vexa {

namespace {

constexpr uint8_t kNearestBridgeAddress[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x0E};
constexpr uint8_t kModelMac[6] = {0x02, 0x00, 0x00, 0x00, 0x07, 0x00};
constexpr uint16_t kLldpEthertype = 0x88CC;
constexpr uint8_t kTlvTypeOrg = 127;

size_t tlvSize(const uint8_t* p) { return 2 + ((p[0] << 8 | p[1]) & 0x1FF); }
uint8_t tlvType(const uint8_t* p) { return (uint8_t)(p[0] >> 1); }

// Whether the bytes are whole TLVs (an end TLV may close them) within the LLDPDU limit.
bool wellFormed(const uint8_t* p, size_t n) {
    if (n > kLldpduMax) {
        return false;
    }
    size_t at = 0;
    while (at < n) {
        if (at + 2 > n || at + tlvSize(p + at) > n) {
            return false;
        }
        if (tlvType(p + at) == 0) {
            return true;
        }
        at += tlvSize(p + at);
    }
    return true;
}

// The TLV's identity: its type, and for an organisational TLV its OUI and subtype.
bool sameTlv(const uint8_t* a, const uint8_t* b) {
    if (tlvType(a) != tlvType(b)) {
        return false;
    }
    if (tlvType(a) != kTlvTypeOrg) {
        return true;
    }
    return tlvSize(a) >= 6 && tlvSize(b) >= 6 && memcmp(a + 2, b + 2, 4) == 0;
}

// Where the TLV like `tlv` starts in the MIB, or npos.
size_t findTlv(const std::vector<uint8_t>& mib, const uint8_t* tlv) {
    size_t at = 0;
    while (at + 2 <= mib.size() && tlvType(&mib[at]) != 0) {
        if (sameTlv(&mib[at], tlv)) {
            return at;
        }
        at += tlvSize(&mib[at]);
    }
    return std::string::npos;
}

// The MIB without a closing end TLV, so that a TLV can be appended.
size_t usedLength(const std::vector<uint8_t>& mib) {
    size_t at = 0;
    while (at + 2 <= mib.size() && tlvType(&mib[at]) != 0) {
        at += tlvSize(&mib[at]);
    }
    return std::min(at, mib.size());
}

}  // namespace

DcbAgent::DcbAgent()
    // The power-on local MIB: ETS willing, all priorities in class 0 with all the
    // bandwidth, and PFC capable of eight classes with none enabled.
    : local_{// ETS configuration: OUI, subtype, willing, priority nibbles, bandwidth, TSA
             0xFE, 25, 0x00, 0x80, 0xC2, 9, 0x80, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2,
             // PFC: capability 8, nothing enabled
             0xFE, 6, 0x00, 0x80, 0xC2, 11, 0x08, 0x00} {}

uint16_t DcbAgent::readMib(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint8_t type = d.u8(16) & 0x3;
    if ((d.u8(16) >> 2 & 0x3) != 0) {
        return kRcNoEntry;
    }
    const size_t localLength = kLldpEthernetHeader + local_.size();
    const size_t remoteLength = remote_.empty() ? 0 : kLldpEthernetHeader + remote_.size();
    d.set16(18, (uint16_t)localLength);
    d.set16(20, (uint16_t)remoteLength);
    if (type == 1 && remote_.empty()) {
        return kRcNoEntry;
    }
    const std::vector<uint8_t>& tlvs = type == 1 ? remote_ : local_;
    if (buffer.size() < kLldpEthernetHeader + tlvs.size()) {
        return kRcNoSpace;
    }
    std::vector<uint8_t> mib(kLldpEthernetHeader);
    memcpy(&mib[0], kNearestBridgeAddress, 6);
    memcpy(&mib[6], kModelMac, 6);
    mib[12] = (uint8_t)(kLldpEthertype >> 8);
    mib[13] = (uint8_t)kLldpEthertype;
    mib.insert(mib.end(), tlvs.begin(), tlvs.end());
    buffer = std::move(mib);
    dataBack = true;
    return kRcOk;
}

uint16_t DcbAgent::changeTlv(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t opcode = d.opcode();
    const size_t first = d.u16(18);
    if (first == 0 || first > buffer.size() || tlvSize(buffer.data()) != first) {
        return kRcInvalid;
    }
    std::vector<uint8_t> mib = local_;
    mib.resize(usedLength(mib));
    if (opcode == 0x0A02) {
        mib.insert(mib.end(), buffer.begin(), buffer.begin() + (long)first);
    } else {
        const size_t at = findTlv(mib, buffer.data());
        if (at == std::string::npos) {
            return kRcNoEntry;
        }
        const size_t oldSize = tlvSize(&mib[at]);
        mib.erase(mib.begin() + (long)at, mib.begin() + (long)(at + oldSize));
        if (opcode == 0x0A03) {
            const size_t second = d.u16(22);
            const size_t used = d.u16(20);
            if (second == 0 || used < first + second || used > buffer.size() ||
                tlvSize(buffer.data() + first) != second) {
                return kRcInvalid;
            }
            mib.insert(mib.begin() + (long)at, buffer.begin() + (long)first, buffer.begin() + (long)(first + second));
        }
    }
    if (!wellFormed(mib.data(), mib.size())) {
        return kRcInvalid;
    }
    local_ = std::move(mib);
    d.set16(4, (uint16_t)local_.size());
    return kRcOk;
}

uint16_t DcbAgent::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t opcode = d.opcode();
    const bool mibCommand = opcode == 0x0A00 || (opcode >= 0x0A02 && opcode <= 0x0A04) || opcode == 0x0A08;
    if (mibCommand && !running_) {
        return kRcNotPermitted;
    }
    switch (opcode) {
    case 0x0A00: return readMib(d, buffer, dataBack);
    case 0x0A01:
        if ((d.u8(16) & 0x2) != 0) {
            mibEvents_ = true;
        } else if ((d.u8(16) & 0x1) != 0) {
            mibEvents_ = false;
        }
        return kRcOk;
    case 0x0A02:
    case 0x0A03:
    case 0x0A04: return changeTlv(d, buffer);
    case 0x0A05:
        if ((d.u8(16) & 0x1) != 0) {
            running_ = false;
            persist_ = (d.u8(16) & 0x2) != 0;
        }
        return kRcOk;
    case 0x0A06:
        if ((d.u8(16) & 0x1) == 0) {
            return kRcInvalid;
        }
        running_ = true;
        persist_ = (d.u8(16) & 0x2) != 0;
        return kRcOk;
    case 0x0A07:
        if (mode_ != kDcbModeCee) {
            return kRcNoEntry;
        }
        buffer.assign(cee_.begin(), cee_.end());
        dataBack = true;
        return kRcOk;
    case 0x0A08: {
        if (buffer.empty() || !wellFormed(buffer.data(), buffer.size())) {
            return kRcInvalid;
        }
        local_ = buffer;
        localType_ = d.u8(16);
        return kRcOk;
    }
    case 0x0A09:
        dcbxRunning_ = d.u8(16) == 1;
        d.set8(16, dcbxRunning_ ? 1 : 0);
        return kRcOk;
    case 0x0301:
        if ((d.u8(17) & 0x80) != 0) {
            tcBitmap_ = d.u8(16);
        }
        d.set8(16, tcBitmap_);
        return kRcOk;
    case 0x0302: d.set8(16, mode_); return kRcOk;
    case 0x0303:
        if (d.u8(16) == kDcbModeCee || d.u8(16) == kDcbModeIeee) {
            mode_ = d.u8(16);
        }
        d.set8(16, mode_);
        return kRcOk;
    case 0x0306:
        if ((d.u8(17) & 0x1) != 0) {
            dcbEnabled_ = (d.u8(16) & 0x1) != 0;
        }
        return kRcOk;
    default: return kRcBadOpcode;
    }
}

}  // namespace hostsim::vexa
