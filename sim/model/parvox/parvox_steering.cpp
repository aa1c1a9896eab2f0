// The simulated 10-gigabit MAC's receive steering (parvox_steering.h).
#include "model/parvox/parvox_steering.h"

#include "model/parvox/parvox_registers.h"
#include "model/parvox/parvox_tunnels.h"

#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"
#include "wire/frame_hash.h"

namespace hostsim::parvox {

namespace {

using wire::le32;

constexpr uint32_t kTupleFilters = 128;
constexpr uint32_t kTupleSource = 0xE000;
constexpr uint32_t kTupleDestination = 0xE200;
constexpr uint32_t kTuplePorts = 0xE400;
constexpr uint32_t kTupleControl = 0xE600;
constexpr uint32_t kTupleQueue = 0xE800;
constexpr uint32_t kTupleOn = 1u << 30;
constexpr uint32_t kProtocolOther = 3;

constexpr uint32_t kFdirControl = 0xEE00;
constexpr uint32_t kFdirInitDone = 1u << 3;
constexpr uint32_t kFdirPerfect = 1u << 4;
constexpr uint32_t kDropQueueShift = 8;
constexpr uint32_t kFdirSource = 0xEE18;
constexpr uint32_t kFdirDestination = 0xEE1C;
constexpr uint32_t kFdirPorts = 0xEE20;
constexpr uint32_t kFdirVlan = 0xEE24;
constexpr uint32_t kFdirHash = 0xEE28;
constexpr uint32_t kFdirCommand = 0xEE2C;
constexpr uint32_t kFdirFree = 0xEE38;
constexpr uint32_t kFdirDestinationMask = 0xEE3C;
constexpr uint32_t kFdirSourceMask = 0xEE40;
constexpr uint32_t kFdirTcpMask = 0xEE44;
constexpr uint32_t kFdirUdpMask = 0xEE48;
constexpr uint32_t kFdirBucketKey = 0xEE68;
constexpr uint32_t kFdirSignatureKey = 0xEE6C;
constexpr uint32_t kFdirFieldMask = 0xEE70;
constexpr uint32_t kFdirSctpMask = 0xEE78;
constexpr uint32_t kCommandBits = 0x3;
constexpr uint32_t kCommandAdd = 1;
constexpr uint32_t kCommandRemove = 2;
constexpr uint32_t kCommandQuery = 3;
constexpr uint32_t kCommandValid = 1u << 2;
constexpr uint32_t kCommandClearTable = 1u << 8;
constexpr uint32_t kCommandDrop = 1u << 9;
constexpr uint32_t kBucketBits = 0x1FFF;
constexpr uint32_t kSignatureBits = 0x7FFF;
constexpr uint32_t kInputWords = 14;
// Field mask bits: VLAN id, VLAN priority and ports not compared.
constexpr uint32_t kMaskVlanId = 1u << 0;
constexpr uint32_t kMaskVlanPriority = 1u << 1;
constexpr uint32_t kMaskPorts = 1u << 3;
// Flow types: the layer-4 kind.
constexpr uint32_t kFlowUdp = 1;
constexpr uint32_t kFlowTcp = 2;
constexpr uint32_t kFlowSctp = 3;
constexpr uint32_t kFlowIpv6 = 0x4;
// The IPv6 header's addresses, and the IPv6 mask register: a bit per address byte (source in
// bits 15:0, destination in 31:16, byte 0 the first on the wire) set when the byte is not
// compared.
constexpr size_t kIpv6Source = 8;
constexpr size_t kIpv6Destination = 24;
constexpr uint32_t kFdirIpv6Mask = 0xEE74;
// Cloud mode (field mask bit 6): the filter registers of the inner MAC address (bytes 0..3;
// bytes 4..5 in bits 15:0 and bit 31 a non-zero tunnel type) and the tunnel identity, and the
// IPv6 mask register's meaning then: bits 9:4 inner MAC bytes 0..5, bit 11 the tunnel type,
// bits 15:12 tunnel identity bytes 3..0, each set when left out.
constexpr uint32_t kFdirInnerMacLow = 0xEE0C;
constexpr uint32_t kFdirInnerMacHigh = 0xEE10;
constexpr uint32_t kFdirTunnelId = 0xEE14;
constexpr uint32_t kInnerMacTunnelBit = 1u << 31;
constexpr uint32_t kMaskCloud = 1u << 6;
constexpr uint32_t kCloudInnerMacShift = 4;
constexpr uint32_t kCloudTunnelType = 1u << 11;
constexpr uint32_t kCloudTunnelIdShift = 12;
constexpr uint32_t kCommandTunnel = 1u << 23;
// The tunnels the receive side knows are those of parvox_tunnels.h.
constexpr size_t kEthernetHeader = 14;

constexpr uint32_t kMrqc = 0x5818;
constexpr uint32_t kMrqcRss = 1u << 0;
constexpr uint32_t kMrqcClasses = 1u << 1;
constexpr uint32_t kMrqcPools = 1u << 3;
constexpr uint32_t kMrqcPoolsRssFour = 0xA;
constexpr uint32_t kTqaPoolControl = 0x581C;
constexpr uint32_t kTqaPoolsOn = 1u << 0;
constexpr uint32_t kTqaPoolShift = 18;
constexpr uint32_t kTqaPoolMask = 0xF;
constexpr uint32_t kPoolMap = 0xA600;
constexpr uint32_t kReceiveQueues = 128;
constexpr uint32_t kRxUserPriorityMap = 0x3020;
constexpr uint32_t kQueuesPerClass = 16;
constexpr uint32_t kTqaClassControl = 0x50A0;
constexpr uint32_t kTqaClassesOn = 1u << 31;
constexpr uint32_t kQueuesPerClassTqa = 8;
constexpr uint32_t kMrqcTcpIpv4 = 1u << 16;
constexpr uint32_t kMrqcIpv4 = 1u << 17;
constexpr uint32_t kRssKey = 0x5C80;
constexpr uint32_t kRssKeyBytes = 40;
constexpr uint32_t kReta = 0x5C00;
constexpr uint32_t kRetaHigh = 0xEE00;
constexpr uint32_t kRetaLowRegisters = 32;
constexpr uint32_t kRetaEntries = 128;
constexpr uint32_t kRetaEntriesLarge = 512;
constexpr uint32_t kRetaQueueBits = 0xF;
constexpr uint32_t kRxChecksumControl = 0x5000;
constexpr uint32_t kHashInDescriptor = 1u << 13;
constexpr uint32_t kRssTypeTcpIpv4 = 1;
constexpr uint32_t kRssTypeIpv4 = 2;
constexpr uint8_t kProtocolSctp = 132;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint16_t swap16(uint32_t v) { return (uint16_t)((v & 0xFF) << 8 | (v >> 8 & 0xFF)); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

uint16_t reverse16(uint32_t v) {
    uint16_t r = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        r = (uint16_t)(r << 1 | ((v >> i) & 1u));
    }
    return r;
}

// What the filters see of a frame: the address and port bytes as they are on the wire, read
// first byte lowest, and the VLAN tag. An IPv4 address is the first of its four words.
struct Fields {
    bool ip = false;    // IPv4 or IPv6
    bool ipv4 = false;  // the 5-tuple filters take IPv4 frames only
    uint32_t source[4] = {}, destination[4] = {};
    uint16_t sourcePort = 0, destinationPort = 0;
    uint16_t vlan = 0;                   // wire order, first byte lowest
    uint32_t protocol = kProtocolOther;  // the 5-tuple filters' code
    uint32_t flowType = 0;               // the flow director's (bit 2: IPv6)
};

Fields fieldsOf(const uint8_t* data, size_t length) {
    Fields f;
    const wire::FrameLayout l = wire::layoutOf(data, length);
    if (l.ipOffset == 0) {
        return f;
    }
    f.ip = true;
    f.ipv4 = l.ipv4;
    if (l.ipv4) {
        f.source[0] = le32(data + l.ipOffset + 12);
        f.destination[0] = le32(data + l.ipOffset + 16);
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            f.source[i] = le32(data + l.ipOffset + kIpv6Source + 4 * i);
            f.destination[i] = le32(data + l.ipOffset + kIpv6Destination + 4 * i);
        }
        f.flowType = kFlowIpv6;
    }
    if (l.vlan) {
        f.vlan = le16(data + 14);
    }
    const size_t l4 = l.ipOffset + l.ipHeaderLength;
    const bool ports = l4 + 4 <= length;
    switch (l.protocol) {
    case wire::kProtocolTcp:
        f.protocol = 0;
        f.flowType |= kFlowTcp;
        break;
    case wire::kProtocolUdp:
        f.protocol = 1;
        f.flowType |= kFlowUdp;
        break;
    case kProtocolSctp:
        f.protocol = 2;
        f.flowType |= kFlowSctp;
        break;
    default: return f;
    }
    if (ports) {
        f.sourcePort = le16(data + l4);
        f.destinationPort = le16(data + l4 + 2);
    }
    return f;
}

// The VLAN tag of a frame (wire order, first byte lowest), 0 when it carries none.
uint16_t vlanOf(const uint8_t* data, size_t length) {
    constexpr size_t kTypeAt = 12;
    constexpr uint16_t kVlanType = 0x8100;
    if (length < kTypeAt + 4 || (uint16_t)(data[kTypeAt] << 8 | data[kTypeAt + 1]) != kVlanType) {
        return 0;
    }
    return le16(data + kTypeAt + 2);
}

// The flow type of a tunnelled frame's inner frame from its headers alone: a frame the
// sender cut short ends before its inner IP length says, and the parser still sees the inner
// IP version and protocol in the bytes that came.
uint32_t innerFlowTypeOf(const uint8_t* data, size_t length) {
    const Fields whole = fieldsOf(data, length);
    if (whole.ip) {
        return whole.flowType;
    }
    constexpr size_t kTypeAt = 12;
    constexpr uint16_t kVlanType = 0x8100;
    constexpr uint16_t kIpv4Type = 0x0800;
    constexpr uint16_t kIpv6Type = 0x86DD;
    constexpr size_t kIpv4ProtocolAt = 9;
    constexpr size_t kIpv6NextHeaderAt = 6;
    size_t at = kTypeAt;
    if (length < at + 2) {
        return 0;
    }
    uint16_t type = (uint16_t)(data[at] << 8 | data[at + 1]);
    if (type == kVlanType && length >= at + 6) {
        at += 4;
        type = (uint16_t)(data[at] << 8 | data[at + 1]);
    }
    at += 2;
    uint32_t flow = 0;
    uint8_t protocol = 0;
    if (type == kIpv4Type && length > at + kIpv4ProtocolAt && (data[at] >> 4) == 4) {
        protocol = data[at + kIpv4ProtocolAt];
    } else if (type == kIpv6Type && length > at + kIpv6NextHeaderAt && (data[at] >> 4) == 6) {
        flow = kFlowIpv6;
        protocol = data[at + kIpv6NextHeaderAt];
    } else {
        return 0;
    }
    switch (protocol) {
    case wire::kProtocolTcp: return flow | kFlowTcp;
    case wire::kProtocolUdp: return flow | kFlowUdp;
    case kProtocolSctp: return flow | kFlowSctp;
    default: return flow;
    }
}

// What cloud-mode filters see of a tunnelled frame: the tunnel, its identity (the four bytes
// after the VXLAN flags, or the GRE key, first wire byte lowest), the inner destination MAC
// address (bytes 0..3, and 4..5) and the inner frame's flow type.
struct Tunnel {
    bool present = false;
    uint32_t type = 0, id = 0, macLow = 0, macHigh = 0, flowType = 0;
};

Tunnel tunnelOf(const uint8_t* data, size_t length, uint16_t vxlanPort) {
    Tunnel t;
    const TunnelFrame frame = tunnelFrameOf(data, length, vxlanPort);
    if (!frame.present) {
        return t;
    }
    t.type = frame.type;
    t.id = le32(data + frame.idOffset);
    const size_t inner = frame.inner;
    if (inner + kEthernetHeader > length) {
        return t;
    }
    t.present = true;
    t.macLow = le32(data + inner);
    t.macHigh = le16(data + inner + 4);
    t.flowType = innerFlowTypeOf(data + inner, length - inner);
    return t;
}

// The flow director's hash of an input word and a common word (the XOR of the input's other
// words) under the bucket key and, for signature filters, the signature key.
struct Hashes {
    uint32_t bucket = 0, signature = 0;
};
Hashes hashOf(uint32_t inputWord, uint32_t common, uint32_t bucketKey, uint32_t signatureKey) {
    const uint32_t input = swap32(inputWord);
    uint32_t hi = swap32(common);
    uint32_t lo = hi >> 16 | hi << 16;
    hi ^= input ^ (input >> 16);
    lo ^= input ^ (input << 16);
    Hashes h;
    for (uint32_t n = 0; n < 16; ++n) {
        if ((bucketKey >> n & 1u) != 0) {
            h.bucket ^= lo >> n;
        }
        if ((signatureKey >> n & 1u) != 0) {
            h.signature ^= lo << (16 - n);
        }
        if ((bucketKey >> (n + 16) & 1u) != 0) {
            h.bucket ^= hi >> n;
        }
        if ((signatureKey >> (n + 16) & 1u) != 0) {
            h.signature ^= hi << (16 - n);
        }
    }
    return h;
}

}  // namespace

bool Steering::read(uint32_t offset, uint32_t* value) {
    if (offset != kFdirControl) {
        return false;
    }
    *value = reg_(offset) | kFdirInitDone;  // the table comes out of its initialisation at once
    return true;
}

bool Steering::write(uint32_t offset, uint32_t value) {
    if (offset == kFdirControl) {
        setReg_(offset, value & ~kFdirInitDone);
        return true;
    }
    if (offset == kFdirCommand) {
        command(value);
        return true;
    }
    return false;
}

void Steering::command(uint32_t value) {
    if (fault_(kKnobFdirCommandStuck)) {
        setReg_(kFdirCommand, value);  // the command never completes
        return;
    }
    if ((value & kCommandClearTable) != 0) {
        table_.clear();
    }
    // Perfect filters are kept by bucket and software id, signature filters by bucket and
    // signature (15 bits each).
    const uint32_t hash = reg_(kFdirHash);
    const bool perfect = (reg_(kFdirControl) & kFdirPerfect) != 0;
    const std::pair<uint32_t, uint32_t> key{hash & (perfect ? kBucketBits : kSignatureBits),
                                            perfect ? hash >> 16 : hash >> 16 & kSignatureBits};
    uint32_t result = value & ~(kCommandBits | kCommandValid);
    switch (value & kCommandBits) {
    case kCommandAdd: {
        Filter f;
        f.source = reg_(kFdirSource);
        f.destination = reg_(kFdirDestination);
        f.ports = reg_(kFdirPorts);
        f.vlan = reg_(kFdirVlan);
        f.innerMacLow = reg_(kFdirInnerMacLow);
        f.innerMacHigh = reg_(kFdirInnerMacHigh);
        f.tunnelId = reg_(kFdirTunnelId);
        f.tunnelled = (value & kCommandTunnel) != 0;
        f.flowType = value >> 5 & 0x7;
        f.queue = value >> 16 & 0x7F;
        f.drop = (value & kCommandDrop) != 0;
        table_[key] = f;
        break;
    }
    case kCommandRemove: table_.erase(key); break;
    case kCommandQuery:
        if (table_.count(key) != 0) {
            result |= kCommandValid;
        }
        break;
    default: break;
    }
    setReg_(kFdirCommand, result);
    setReg_(kFdirFree, (uint32_t)table_.size());
}

bool Steering::tuple(const uint8_t* data, size_t length, uint32_t* queue) {
    const Fields f = fieldsOf(data, length);
    if (!f.ipv4) {
        return false;
    }
    const uint32_t ports = (uint32_t)f.sourcePort | (uint32_t)f.destinationPort << 16;
    int best = -1;
    uint32_t bestPriority = 0;
    for (uint32_t i = 0; i < kTupleFilters; ++i) {
        const uint32_t control = reg_(kTupleControl + 4 * i);
        if ((control & kTupleOn) == 0 || (control & 0x3) != f.protocol || reg_(kTupleSource + 4 * i) != f.source[0] ||
            reg_(kTupleDestination + 4 * i) != f.destination[0] || reg_(kTuplePorts + 4 * i) != ports) {
            continue;
        }
        const uint32_t priority = control >> 2 & 0x7;
        if (best < 0 || priority > bestPriority) {
            best = (int)i;
            bestPriority = priority;
        }
    }
    if (best < 0) {
        return false;
    }
    *queue = reg_(kTupleQueue + 4 * (uint32_t)best) >> 21 & 0x7F;
    return true;
}

bool Steering::signature(uint32_t flowType, uint32_t common, Result* r) {
    // The signature hash takes the flow type alone from word 0 (pool and VLAN are not part of
    // it).
    const Hashes h = hashOf(flowType << 8, common, reg_(kFdirBucketKey), reg_(kFdirSignatureKey));
    const auto it = table_.find({h.bucket & kSignatureBits, h.signature >> 16 & kSignatureBits});
    if (it == table_.end() || it->second.flowType != flowType) {
        return false;
    }
    r->queue = it->second.queue;
    return true;
}

bool Steering::flowDirector(const uint8_t* data, size_t length, Result* r) {
    if (table_.empty()) {
        return false;
    }
    const uint32_t fieldMask = reg_(kFdirFieldMask);
    if ((reg_(kFdirControl) & kFdirPerfect) != 0 && (fieldMask & kMaskCloud) != 0) {
        // Cloud filters look at the tunnel and the inner frame only: the outer IP header need
        // not be whole (a frame cut short behind its tunnel header is still steered).
        return cloud(data, length, vlanOf(data, length), r);
    }
    const Fields f = fieldsOf(data, length);
    if (!f.ip) {
        return false;
    }
    const uint32_t framePorts = (uint32_t)f.sourcePort | (uint32_t)f.destinationPort << 16;
    if ((reg_(kFdirControl) & kFdirPerfect) == 0) {
        // The addresses and ports as the frame carries them (first wire byte lowest).
        uint32_t common = framePorts;
        for (uint32_t i = 0; i < 4; ++i) {
            common ^= f.destination[i] ^ f.source[i];
        }
        return signature(f.flowType, common, r);
    }
    // The masks in the filter input's own layout (network order, first byte lowest).
    const uint32_t portRegister = (f.flowType & 0x3) == kFlowUdp    ? kFdirUdpMask
                                  : (f.flowType & 0x3) == kFlowSctp ? kFdirSctpMask
                                                                    : kFdirTcpMask;
    const uint32_t portMask = (fieldMask & kMaskPorts) != 0 ? 0 : ~reg_(portRegister);
    const uint16_t sourcePortMask = swap16(reverse16(portMask & 0xFFFF));
    const uint16_t destinationPortMask = swap16(reverse16(portMask >> 16));
    const uint16_t vlanMask =
        swap16(((fieldMask & kMaskVlanId) != 0 ? 0 : 0x0FFFu) | ((fieldMask & kMaskVlanPriority) != 0 ? 0 : 0xE000u));
    const uint32_t flowMask = (fieldMask & kMaskPorts) != 0 ? 0x4 : 0x7;
    // The frame's pool is 0 and no flexible bytes are taken from it, so the pool and flexible
    // byte masks (field mask bits 2 and 4) leave those words 0 either way.
    uint32_t w[kInputWords] = {};
    w[0] = (f.flowType & flowMask) << 8 | (uint32_t)(f.vlan & vlanMask) << 16;
    if (f.ipv4) {
        w[1] = f.destination[0] & ~reg_(kFdirDestinationMask);
        w[5] = f.source[0] & ~reg_(kFdirSourceMask);
    } else {
        // IPv6 addresses are masked byte by byte.
        const uint32_t ipv6Mask = reg_(kFdirIpv6Mask);
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t source = 0, destination = 0;
            for (uint32_t b = 0; b < 4; ++b) {
                const uint32_t byte = 0xFFu << (8 * b);
                source |= (ipv6Mask >> (4 * i + b) & 1u) != 0 ? 0 : byte;
                destination |= (ipv6Mask >> (16 + 4 * i + b) & 1u) != 0 ? 0 : byte;
            }
            w[1 + i] = f.destination[i] & destination;
            w[5 + i] = f.source[i] & source;
        }
    }
    w[12] = (uint32_t)(f.sourcePort & sourcePortMask) | (uint32_t)(f.destinationPort & destinationPortMask) << 16;
    // The bucket hash under the key register.
    uint32_t common = 0;
    for (uint32_t i = 1; i < kInputWords; ++i) {
        common ^= w[i];
    }
    const uint32_t bucket = hashOf(w[0], common, reg_(kFdirBucketKey), 0).bucket & kBucketBits;
    const uint32_t ports = (uint32_t)swap16(w[12] & 0xFFFF) | (uint32_t)swap16(w[12] >> 16) << 16;
    const uint32_t vlan = swap16(w[0] >> 16);
    for (auto it = table_.lower_bound({bucket, 0}); it != table_.end() && it->first.first == bucket; ++it) {
        const Filter& filter = it->second;
        // The filter registers hold the first word of each address; an IPv6 filter's other
        // words take part through the bucket hash.
        if (filter.source == w[5] && filter.destination == w[1] && filter.ports == ports &&
            (filter.vlan & 0xFFFF) == vlan && filter.flowType == (f.flowType & flowMask)) {
            // A drop filter sends its frames to the drop queue the control register names.
            r->queue = filter.drop ? reg_(kFdirControl) >> kDropQueueShift & 0x7F : filter.queue;
            return true;
        }
    }
    return false;
}

bool Steering::cloud(const uint8_t* data, size_t length, uint16_t frameVlan, Result* r) {
    const Tunnel t = tunnelOf(data, length, (uint16_t)reg_(kRegVxlanPort));
    if (!t.present) {
        return false;
    }
    // The outer addresses and ports are not compared in cloud mode; the inner MAC address,
    // the tunnel type and identity are, each as the IPv6 mask register leaves them.
    const uint32_t fieldMask = reg_(kFdirFieldMask);
    const uint32_t cloudMask = reg_(kFdirIpv6Mask);
    uint8_t mac[6] = {(uint8_t)t.macLow,         (uint8_t)(t.macLow >> 8), (uint8_t)(t.macLow >> 16),
                      (uint8_t)(t.macLow >> 24), (uint8_t)t.macHigh,       (uint8_t)(t.macHigh >> 8)};
    for (uint32_t i = 0; i < 6; ++i) {
        if ((cloudMask >> (kCloudInnerMacShift + i) & 1u) != 0) {
            mac[i] = 0;
        }
    }
    uint32_t id = t.id;
    for (uint32_t i = 0; i < 4; ++i) {
        if ((cloudMask >> (kCloudTunnelIdShift + i) & 1u) != 0) {
            id &= ~(0xFFu << (8 * (3 - i)));
        }
    }
    const uint32_t type = (cloudMask & kCloudTunnelType) != 0 ? 0 : t.type;
    const uint16_t vlanMask =
        swap16(((fieldMask & kMaskVlanId) != 0 ? 0 : 0x0FFFu) | ((fieldMask & kMaskVlanPriority) != 0 ? 0 : 0xE000u));
    const uint32_t flowMask = (fieldMask & kMaskPorts) != 0 ? 0x4 : 0x7;
    const uint32_t flowType = t.flowType & flowMask;
    uint32_t w[kInputWords] = {};
    w[0] = flowType << 8 | (uint32_t)(frameVlan & vlanMask) << 16;
    w[9] = le32(mac);
    w[10] = (uint32_t)le16(mac + 4) | type << 16;
    w[11] = id;
    uint32_t common = 0;
    for (uint32_t i = 1; i < kInputWords; ++i) {
        common ^= w[i];
    }
    const uint32_t bucket = hashOf(w[0], common, reg_(kFdirBucketKey), 0).bucket & kBucketBits;
    const uint32_t vlan = swap16(w[0] >> 16);
    for (auto it = table_.lower_bound({bucket, 0}); it != table_.end() && it->first.first == bucket; ++it) {
        const Filter& filter = it->second;
        if (filter.tunnelled && filter.innerMacLow == w[9] && (filter.innerMacHigh & 0xFFFF) == (w[10] & 0xFFFF) &&
            ((filter.innerMacHigh & kInnerMacTunnelBit) != 0) == (type != 0) && filter.tunnelId == id &&
            (filter.vlan & 0xFFFF) == vlan && filter.flowType == flowType) {
            r->queue = filter.drop ? reg_(kFdirControl) >> kDropQueueShift & 0x7F : filter.queue;
            return true;
        }
    }
    return false;
}

void Steering::rss(const uint8_t* data, size_t length, Result* r) {
    const uint32_t mrqc = reg_(kMrqc);
    if ((mrqc & kMrqcRss) == 0 && (mrqc & 0xF) != kMrqcPoolsRssFour) {
        return;
    }
    const wire::FrameLayout l = wire::layoutOf(data, length);
    if (!l.ipv4 || l.ipOffset == 0) {
        return;
    }
    uint8_t input[12];
    size_t inputLength = 8;
    for (size_t i = 0; i < 8; ++i) {
        input[i] = data[l.ipOffset + 12 + i];
    }
    if (l.protocol == wire::kProtocolTcp && l.l4Offset != 0 && (mrqc & kMrqcTcpIpv4) != 0) {
        for (size_t i = 0; i < 4; ++i) {
            input[8 + i] = data[l.l4Offset + i];
        }
        inputLength = 12;
        r->rssType = kRssTypeTcpIpv4;
    } else if ((mrqc & kMrqcIpv4) != 0) {
        r->rssType = kRssTypeIpv4;
    } else {
        return;
    }
    uint8_t key[kRssKeyBytes];
    for (uint32_t i = 0; i < kRssKeyBytes; ++i) {
        key[i] = (uint8_t)(reg_(kRssKey + 4 * (i / 4)) >> (8 * (i % 4)));
    }
    r->rssHash = wire::toeplitzHash(key, sizeof(key), input, inputLength) ^ (fault_(kKnobBadRssHash) ? 1u : 0u);
    const uint32_t entry = r->rssHash % (largeTable_ ? kRetaEntriesLarge : kRetaEntries);
    const uint32_t index = entry / 4;
    const uint32_t at = index < kRetaLowRegisters ? kReta + 4 * index : kRetaHigh + 4 * index;
    r->queue = reg_(at) >> (8 * (entry % 4)) & kRetaQueueBits;
    r->hashInDescriptor = (reg_(kRxChecksumControl) & kHashInDescriptor) != 0;
}

bool Steering::pool(const uint8_t* data, size_t length, uint32_t* first, uint32_t* perPool) {
    const uint32_t mode = reg_(kMrqc);
    const bool on = tqa_ ? (reg_(kTqaPoolControl) & kTqaPoolsOn) != 0 : (mode & kMrqcPools) != 0;
    if (!on || length < 6 || fault_(kKnobPoolSteeringIgnored)) {
        return false;
    }
    const uint32_t low = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
    const uint32_t high = (uint32_t)data[4] | (uint32_t)data[5] << 8;
    for (uint32_t i = 0; i < kReceiveAddresses; ++i) {
        const uint32_t at = receiveAddressLow(i);
        const uint32_t h = reg_(at + 4);
        if ((h & kRarValid) == 0 || reg_(at) != low || (h & 0xFFFF) != high) {
            continue;
        }
        if (tqa_) {
            *first = h >> kTqaPoolShift & kTqaPoolMask;
            *perPool = 1;
            return true;
        }
        const uint64_t map = (uint64_t)reg_(kPoolMap + 8 * i + 4) << 32 | reg_(kPoolMap + 8 * i);
        if (map == 0) {
            return false;
        }
        *perPool = queuesPerPool();
        *first = (uint32_t)__builtin_ctzll(map) * *perPool;
        return true;
    }
    return false;
}

uint32_t Steering::queuesPerPool() { return (reg_(kMrqc) & 0xF) == kMrqcPoolsRssFour ? 4 : 2; }

bool Steering::destinationPool(const uint8_t* data, size_t length, uint32_t* poolNumber) {
    uint32_t first = 0, perPool = 1;
    if (!pool(data, length, &first, &perPool)) {
        return false;
    }
    *poolNumber = first / perPool;
    return true;
}

bool Steering::trafficClass(const uint8_t* data, size_t length, uint32_t* first) {
    // The control's low bits are one mode: with the pool bit (3) set bit 1 belongs to the pools'
    // RSS modes, not to the classes.
    const uint32_t mode = reg_(kMrqc);
    const bool on = tqa_ ? (reg_(kTqaClassControl) & kTqaClassesOn) != 0
                         : (mode & kMrqcClasses) != 0 && (mode & kMrqcPools) == 0;
    if (!on || fault_(kKnobTrafficClassIgnored)) {
        return false;
    }
    uint32_t priority = 0;
    if (length >= 16 && data[12] == 0x81 && data[13] == 0x00) {
        priority = data[14] >> 5;
    }
    const uint32_t tclass = tqa_ ? priority : reg_(kRxUserPriorityMap) >> (3 * priority) & 7;
    *first = tclass * (tqa_ ? kQueuesPerClassTqa : kQueuesPerClass);
    return true;
}

Steering::Result Steering::select(const uint8_t* data, size_t length) {
    Result r;
    rss(data, length, &r);  // the hash is reported whichever filter steers the frame
    uint32_t queue = 0;
    if (!fault_(kKnobTupleFilterIgnored) && tuple(data, length, &queue)) {
        r.queue = queue;
        return r;
    }
    if (!fault_(kKnobFdirIgnored)) {
        Result fd = r;
        if (flowDirector(data, length, &fd)) {
            return fd;
        }
    }
    uint32_t first = 0, perPool = 1, classFirst = 0;
    const bool pooled = pool(data, length, &first, &perPool);
    if (tqa_ && pooled && trafficClass(data, length, &classFirst)) {
        // tqa's classes hold a queue for each pool: the pool picks the queue inside the class.
        r.queue = classFirst + first % kQueuesPerClassTqa;
    } else if (pooled) {
        // RSS, when on, picks the queue inside the pool.
        r.queue = (first + (r.rssType != 0 ? r.queue % perPool : 0)) % kReceiveQueues;
    } else if (trafficClass(data, length, &first)) {
        r.queue = first + (r.rssType != 0 ? r.queue : 0);
    }
    return r;
}

void Steering::addToShow(nlohmann::json& state) {
    uint32_t tuples = 0;
    for (uint32_t i = 0; i < kTupleFilters; ++i) {
        tuples += (reg_(kTupleControl + 4 * i) & kTupleOn) != 0 ? 1 : 0;
    }
    state["steering"] = {
        {"tuple_filters", tuples}, {"flow_director_filters", table_.size()}, {"rss", (reg_(kMrqc) & kMrqcRss) != 0}};
}

}  // namespace hostsim::parvox
