// The simulated virtual functions of the gigabit parts and the physical function's driver
// that answers them.
#include "model/vosk/vosk_vf.h"

#include <string>

#include "host/host.h"
#include "model/function.h"
#include "model/vosk/vosk_model.h"

namespace hostsim::vosk {

namespace {

// The stride, third in each row, also serves as the modulus by which pfFunction() finds a VF's
// owner, so it must not be smaller than the number of physical functions that have VFs.
constexpr VfPart kVfParts[] = {
    {0x10CA, 0x10C9, 2, 65},  // gqn
    {0x1520, 0x1521, 4, 68},  // gqai
};

const VfPart* vfPartOfPf(uint16_t pfDeviceId) {
    for (const VfPart& p : kVfParts) {
        if (p.pfDeviceId == pfDeviceId) {
            return &p;
        }
    }
    return nullptr;
}

// The SR-IOV extended capability's other registers.
constexpr uint32_t kSriovCapabilityHeader = 0x00010010;  // id 0x10, version 1, the last
constexpr uint32_t kSriovControlVfMemory = 0x0008;
constexpr uint32_t kSriovVfCounts = kSriovCapability + 0x0C;  // InitialVFs, TotalVFs
constexpr uint32_t kSriovOffsetStride = kSriovCapability + 0x14;
constexpr uint32_t kSriovDeviceId = kSriovCapability + 0x18;  // the VF device id in the high half
constexpr uint32_t kSriovSystemPageSize = kSriovCapability + 0x20;
constexpr uint32_t kSriovVfBar0 = kSriovCapability + 0x24;
constexpr uint32_t kSriovVfBar3 = kSriovCapability + 0x30;
// The low four bits of a memory BAR are flags: this value marks it 64-bit and prefetchable.
constexpr uint32_t kBar64Prefetchable = 0xC;
constexpr uint64_t kVfBarsFirst = 0x3C000000000ull;
constexpr uint64_t kVfBarsPerPf = 0x4000000ull;

// Configuration space is little-endian whatever the host's byte order. The caller makes sure that
// all four bytes lie inside the vector.
void put32(std::vector<uint8_t>& c, uint32_t at, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) {
        c[at + i] = (uint8_t)(v >> (8 * i));
    }
}
uint32_t get32(const std::vector<uint8_t>& c, uint32_t at) {
    return (uint32_t)c[at] | (uint32_t)c[at + 1] << 8 | (uint32_t)c[at + 2] << 16 | (uint32_t)c[at + 3] << 24;
}

constexpr uint32_t kRegVfCtrl = 0x0000;
constexpr uint32_t kRegVfStatus = 0x0008;
constexpr uint32_t kRegVfMailbox = 0x0C40;
constexpr uint32_t kRegVfBuffer = 0x0800;
constexpr uint32_t kVfCtrlReset = 1u << 26;
constexpr uint32_t kVfStatusUp = 0x2 | 0x80 | 0x1;  // link, 1000 Mb/s, full duplex

enum : uint32_t { kMsgReset = 1, kMsgSetMac = 2, kMsgMulticast = 3, kMsgVlan = 4, kMsgMaxFrame = 5, kMsgPromisc = 6 };
// Two 16-bit hashes share a word, so 30 of them fill the 15 words behind the message word.
constexpr uint32_t kMulticastMax = 30;

void put64Bar(std::vector<uint8_t>& c, uint32_t at, uint64_t address) {
    put32(c, at, (uint32_t)(address & 0xFFFFFFF0u) | kBar64Prefetchable);
    put32(c, at + 4, (uint32_t)(address >> 32));
}

}  // namespace

// Each physical function gets its own 64 MiB window, chosen by segment, bus and function. Segment
// 0, bus 1, function 1 is window 9, at 0x3C024000000. The device number is left out because
// physical functions with VFs sit at device 0.
uint64_t vfBar0Base(const PciLocation& pf) {
    return kVfBarsFirst + (((uint64_t)pf.segment << 11 | (uint64_t)pf.bus << 3 | pf.function) * kVfBarsPerPf);
}

const VfPart* vfPartOf(uint16_t deviceId) {
    for (const VfPart& p : kVfParts) {
        if (p.deviceId == deviceId) {
            return &p;
        }
    }
    return nullptr;
}

// A function that asks for no VFs gets an empty list before its part is checked, so the errors
// below concern just those that ask. The same offset and stride arithmetic appears in
// vfLocationsOf(), pfFunction() and the capability, and the four must agree.
std::vector<FunctionDescription> vfDescriptionsOf(const FunctionDescription& pf) {
    const VfPart* part = vfPartOfPf(pf.deviceId);
    if (pf.sriovVfs == 0) {
        return {};
    }
    const std::string at = pf.location.text();
    if (part == nullptr) {
        throw HostError(at + ": this gigabit part has no virtual functions (sriov_vfs)");
    }
    if (pf.sriovVfs > kMailboxFunctions) {
        throw HostError(at + ": sriov_vfs is at most " + std::to_string(kMailboxFunctions));
    }
    // The routing id below is built from the function number alone and would be wrong for another
    // device.
    if (pf.location.device != 0) {
        throw HostError(at + ": a physical function with virtual functions is at device 0");
    }
    std::vector<FunctionDescription> vfs;
    for (uint32_t n = 0; n < pf.sriovVfs; ++n) {
        // VFs of neighbouring physical functions interleave. With stride 2, function 1 has its VFs
        // at kVfOffset + 1, + 3, + 5 and so on. The bus is carried over unchanged, so the id has
        // to stay below 256.
        const uint32_t rid = kVfOffset + pf.location.function + n * part->stride;
        FunctionDescription vf;
        vf.location = pf.location;
        vf.location.device = (uint8_t)(rid >> 3);
        vf.location.function = (uint8_t)(rid & 7);
        vf.family = pf.family;
        vf.vendorId = pf.vendorId;
        vf.deviceId = part->deviceId;
        vf.subsystemVendorId = pf.subsystemVendorId;
        vf.subsystemId = pf.subsystemId;
        vf.revision = pf.revision;
        vf.macType = part->macType;
        vf.driver = pf.driver;
        vf.inProc = pf.inProc;
        // VF n's registers lie n strides into its physical function's window, the layout the
        // capability's VF BAR0 announces.
        vf.bar0Address = vfBar0Base(pf.location) + n * kVfBarStride;
        vfs.push_back(vf);
    }
    return vfs;
}

void addSriovCapability(const FunctionDescription& pf, std::vector<uint8_t>& c) {
    const VfPart* part = vfPartOfPf(pf.deviceId);
    const uint32_t dsn = serialNumberOffset(pf);
    // A zero id where the serial number capability should be means there is no list to link into,
    // so the configuration space is left as it is.
    if (part == nullptr || c.size() < kSriovCapability + 0x40 || (get32(c, dsn) & 0xFFFF) == 0) {
        return;
    }
    // The low 20 bits, id and version, stay; the upper 12 are the next pointer, which now leads to
    // the SR-IOV capability.
    put32(c, dsn, (get32(c, dsn) & 0x000FFFFF) | kSriovCapability << 20);
    put32(c, kSriovCapability, kSriovCapabilityHeader);
    put32(c, kSriovControl, pf.sriovVfs != 0 ? kSriovControlVfEnable | kSriovControlVfMemory : 0);
    // Both counts give the most VFs the part can have, whatever number is configured; the
    // configured number goes into NumVFs below.
    put32(c, kSriovVfCounts, kMailboxFunctions | kMailboxFunctions << 16);
    put32(c, kSriovNumVfs, pf.sriovVfs);
    // The first VF's offset is the low half, the stride the high half.
    put32(c, kSriovOffsetStride, kVfOffset | part->stride << 16);
    put32(c, kSriovDeviceId, (uint32_t)part->deviceId << 16);
    put32(c, kSriovSystemPageSize, kVfSystemPageSize);
    put64Bar(c, kSriovVfBar0, vfBar0Base(pf.location));
    put64Bar(c, kSriovVfBar3, vfBar0Base(pf.location) + kVfBar3Offset);
}

// Lists the VFs the host really has: a computed location that is empty or holds another device is
// left out.
std::vector<PciLocation> vfLocationsOf(Function& pf) {
    std::vector<PciLocation> found;
    const PciLocation at = pf.description().location;
    if (at.device != 0) {
        return found;
    }
    for (const VfPart& part : kVfParts) {
        if (part.pfDeviceId != pf.description().deviceId) {
            continue;
        }
        for (uint32_t n = 0; n < pf.description().sriovVfs && n < kMailboxFunctions; ++n) {
            const uint32_t rid = kVfOffset + at.function + n * part.stride;
            PciLocation vf = at;
            vf.device = (uint8_t)(rid >> 3);
            vf.function = (uint8_t)(rid & 7);
            Function* f = pf.host().function(vf);
            if (f != nullptr && f->description().deviceId == part.deviceId) {
                found.push_back(vf);
            }
        }
    }
    return found;
}

// Null when n is past the end of the list or the function there runs another model.
VoskVfModel* vfModelOf(Function& pf, uint32_t n) {
    const std::vector<PciLocation> vfs = vfLocationsOf(pf);
    Function* f = n < vfs.size() ? pf.host().function(vfs[n]) : nullptr;
    return f != nullptr ? dynamic_cast<VoskVfModel*>(&f->model()) : nullptr;
}

// Both hooks look the physical function up at each call instead of keeping a pointer, so they
// follow a change in its presence or VF count. With no owner, transmission is not allowed and a
// frame handed over is dropped. The hooks capture this object's address, so it must stay where it
// was built.
VoskVfModel::VoskVfModel(Function& function, const VfPart& part)
    : DeviceModel(function),
      part_(part),
      dataPath_(function, VfDataPath::Hooks{[this] {
                                                uint32_t n = 0;
                                                VoskModel* p = pf(&n);
                                                return p != nullptr && p->poolMayTransmit(n);
                                            },
                                            [this](std::vector<uint8_t> frame) {
                                                uint32_t n = 0;
                                                if (VoskModel* p = pf(&n)) {
                                                    p->poolTransmit(n, std::move(frame));
                                                }
                                            }}) {}

bool VoskVfModel::poolReceive(const std::vector<uint8_t>& frame) { return dataPath_.receive(frame); }

// Undoes the routing arithmetic: with stride 4, a distance of 9 from kVfOffset is VF 2 of function
// 1. An id below the VF range returns before the index is set, which is why callers start it at 0.
Function* VoskVfModel::pfFunction(uint32_t* index) {
    const PciLocation at = function_.description().location;
    const uint32_t rid = (uint32_t)at.device << 3 | at.function;
    if (rid < kVfOffset) {
        return nullptr;
    }
    const uint32_t x = rid - kVfOffset;
    PciLocation owner = at;
    owner.device = 0;
    owner.function = (uint8_t)(x % part_.stride);
    *index = x / part_.stride;
    if (*index >= kMailboxFunctions) {
        return nullptr;
    }
    Function* f = function_.host().function(owner);
    // Without VF Enable and NumVFs above n the PF has no such VF.
    return f != nullptr && f->description().deviceId == part_.pfDeviceId && *index < f->description().sriovVfs
               ? f
               : nullptr;
}

VoskModel* VoskVfModel::pf(uint32_t* index) {
    Function* f = pfFunction(index);
    return f != nullptr ? dynamic_cast<VoskModel*>(&f->model()) : nullptr;
}

// The time is the physical function's, so a VF's reset is measured on its owner's clock; without
// an owner it is 0. The cast is needed because pf() is not const, though it changes nothing in
// this object.
uint64_t VoskVfModel::nowNs() const {
    uint32_t n = 0;
    VoskModel* p = const_cast<VoskVfModel*>(this)->pf(&n);
    return p != nullptr ? p->nowNs() : 0;
}

bool VoskVfModel::readRegister(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    uint32_t n = 0;
    VoskModel* p = pf(&n);
    // No timer ends a reset: the first register read at or after the deadline does, whichever
    // register it is, and a write does not. A deadline of 0 means no reset is pending, and
    // clearing it here tells the mailbox once per reset.
    if (p != nullptr && resetDoneAt_ != 0 && nowNs() >= resetDoneAt_) {
        resetDoneAt_ = 0;
        p->withMailbox([&](Mailbox& m) { m.vfReset(n, true); });
    }
    switch (offset) {
    // The reset bit reads set until the deadline has passed, so a driver polling this register
    // also brings the reset to its end.
    case kRegVfCtrl: *value = resetDoneAt_ != 0 ? kVfCtrlReset : 0; return true;
    case kRegVfStatus: {
        uint32_t index = 0;
        Function* f = pfFunction(&index);
        *value = p != nullptr && f != nullptr && f->description().link == "Up" ? kVfStatusUp : 0;
        return true;
    }
    case kRegVfMailbox:
        *value = 0;
        if (p != nullptr) {
            p->withMailbox([&](Mailbox& m) { *value = m.vfReadControl(n); });
        }
        return true;
    default: break;
    }
    // The data path is asked before the mailbox buffer and the base model, so an offset it claims
    // does not reach them.
    if (dataPath_.read(offset, value)) {
        return true;
    }
    // Byte offsets become word numbers: 0x0804 is word 1. Without a physical function the buffer
    // reads 0 but is still claimed.
    if (offset >= kRegVfBuffer && offset < kRegVfBuffer + 4 * kMailboxWords) {
        *value = 0;
        if (p != nullptr) {
            p->withMailbox([&](Mailbox& m) { *value = m.vfReadBuffer(n, (offset - kRegVfBuffer) / 4); });
        }
        return true;
    }
    return DeviceModel::readRegister(offset, value);
}

bool VoskVfModel::writeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    uint32_t n = 0;
    VoskModel* p = pf(&n);
    if (offset == kRegVfCtrl) {
        // A reset needs the physical function, whose clock sets the deadline; without one the
        // write is accepted and does nothing. Permission to send is withdrawn at once and returns
        // with the reset message.
        if ((value & kVfCtrlReset) != 0 && p != nullptr) {
            clearToSend_ = false;
            resetDoneAt_ = nowNs() + kVfResetNs;
            p->withMailbox([&](Mailbox& m) { m.vfReset(n, false); });
        }
        return true;
    }
    // The status is derived at each read, so a write is accepted and dropped.
    if (offset == kRegVfStatus) {
        return true;
    }
    if (offset == kRegVfMailbox) {
        if (p != nullptr) {
            p->withMailbox([&](Mailbox& m) { m.vfWriteControl(n, value); });
            // The answer is produced inside this very write, so the reply is waiting when the
            // write returns. The VF must therefore fill the buffer before it sets the sent bit.
            if ((value & kVfSent) != 0) {
                pfDriverAnswer(*p, n);
            }
        }
        return true;
    }
    if (dataPath_.write(offset, value)) {
        return true;
    }
    if (offset >= kRegVfBuffer && offset < kRegVfBuffer + 4 * kMailboxWords) {
        if (p != nullptr) {
            p->withMailbox([&](Mailbox& m) { m.vfWriteBuffer(n, (offset - kRegVfBuffer) / 4, value); });
        }
        return true;
    }
    return DeviceModel::writeRegister(offset, value);
}

// Plays the physical function's driver through the mailbox registers of that side: control words 4
// bytes apart and buffers 0x40 apart, one per VF. With the silent fault set the request stays
// unanswered.
void VoskVfModel::pfDriverAnswer(VoskModel& pf, uint32_t n) {
    if (function_.fault("pf_driver_silent") != 0) {
        return;
    }
    const bool refuseMac = function_.fault("vf_request_refused") != 0;
    const MacAddress mac = parseMac(function_.description().macAddress);
    pf.withMailbox([&](Mailbox& m) {
        if (m.takePfReset(n)) {
            clearToSend_ = false;  // the driver restarted: nothing is clear until the VF resets
        }
        const uint32_t control = kRegMailboxControl + 4 * n;
        const uint32_t buffer = kRegMailboxBuffer + 0x40 * n;
        m.write(kRegMailboxCause, 1u << n);
        m.write(control, kPfOwn);
        // Request and reply share one buffer, so the whole message is copied out before the reply
        // overwrites its first three words.
        uint32_t msg[kMailboxWords] = {};
        for (uint32_t i = 0; i < kMailboxWords; ++i) {
            m.read(buffer + 4 * i, &msg[i]);
        }
        // The low 16 bits are the request and bits 23..16 its argument: 0x00030003 is a multicast
        // list of three hashes.
        const uint32_t type = msg[0] & 0xFFFF;
        const uint32_t info = (msg[0] >> 16) & 0xFF;
        // The reply starts as an acknowledged echo of the request, so a case that merely stores a
        // setting leaves it alone.
        uint32_t reply[3] = {type | kVfMessageAck, msg[1], msg[2]};
        switch (type) {
        case kMsgReset:
            clearToSend_ = true;
            reply[0] = kVfMessageAck | kMsgReset;  // the reset reply carries no ready bit
            // The address is packed lowest byte first: 02:11:22:33:44:55 becomes 0x33221102 and
            // 0x5544.
            reply[1] = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
            reply[2] = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
            break;
        case kMsgSetMac:
            if (refuseMac) {
                reply[0] = kVfMessageNack | kMsgSetMac;
            }
            break;
        case kMsgMulticast:
            // A new list replaces the old one. Hash 3 is the upper half of word 2, and a count
            // above kMulticastMax is cut off so that the reads stay within the list's words.
            hashes_.clear();
            for (uint32_t i = 0; i < info && i < kMulticastMax; ++i) {
                hashes_.push_back((uint16_t)(msg[1 + i / 2] >> (16 * (i % 2))));
            }
            break;
        case kMsgVlan: vlans_.push_back((uint16_t)msg[1]); break;
        case kMsgMaxFrame: maxFrame_ = msg[1] & 0xFFFF; break;
        case kMsgPromisc: promiscuous_ = info; break;
        default: reply[0] = kVfMessageNack | type; break;
        }
        // The ready bit goes on refusals too, but is held back until a reset message has been
        // answered since the last reset.
        if (type != kMsgReset && clearToSend_) {
            reply[0] |= kVfMessageReady;
        }
        for (uint32_t i = 0; i < 3; ++i) {
            m.write(buffer + 4 * i, reply[i]);
        }
        // The control word comes last, so that the sent bit announces a reply already complete in
        // the buffer.
        m.write(control, kPfSent | kPfAck);
    });
}

void VoskVfModel::addToShow(nlohmann::json& state) {
    // The number stays 0 when the location lies below the VF range, so it has meaning just
    // together with the physical_function field.
    uint32_t n = 0;
    VoskModel* p = pf(&n);
    nlohmann::json j = {{"vf", n}, {"physical_function", p != nullptr ? "present" : "none"}};
    j["multicast_hashes"] = hashes_.size();
    j["max_frame"] = maxFrame_;
    state["vosk_vf"] = j;
}

}  // namespace hostsim::vosk
