// The virtual functions of a simulated 40-gigabit PF (selk_virtual_functions.h).
#include "model/selk/selk_virtual_functions.h"

#include <algorithm>
#include <string>

#include "model/function.h"
#include "model/sriov_capability.h"

namespace hostsim::selk {

namespace {
// Holds what a PF keeps for its virtual functions: their PCI descriptions, the capability
// announcing them, and the VSIs and filters added by command. vfDescriptionsOf() and
// addSriovCapability() share firstVfOffset(), so the listed routing ids agree with the capability.
// command() fills vsis_, queueFor() searches it to steer received frames, and reset() empties it.
// read() and write() claim the admin-queue registers of VFs the PF lacks and leave the others to
// the caller.
constexpr uint32_t kAdminQueueRegisters = 0x80800;  // the first of ten blocks, each one VF a dword
constexpr uint32_t kAdminQueueBlocks = 10;
constexpr uint32_t kAdminQueueBlock = 0x400;
constexpr uint32_t kSendLength = 0x81800;
constexpr uint32_t kReceiveLength = 0x81C00;
constexpr uint32_t kLengthEnable = 0x80000000;
constexpr uint16_t kAddVsi = 0x0210;
constexpr uint16_t kDeleteElement = 0x0243;
constexpr uint16_t kAddMacVlan = 0x0250;
constexpr uint16_t kRemoveMacVlan = 0x0251;
constexpr uint16_t kSeidMask = 0x3FF;
constexpr uint8_t kConnectionVf = 1;
constexpr size_t kElementBytes = 16;

constexpr uint32_t kVfFirstRoutingId = 0x80;
constexpr uint32_t kVfStride = 1;
constexpr uint32_t kPfFunctions = 8;

// The first VF's offset from the PF's routing id (a PF at device 0).
uint32_t firstVfOffset(const PciLocation& pf) { return kVfFirstRoutingId + kTotalVfs * pf.function - pf.function; }
}  // namespace

std::vector<FunctionDescription> vfDescriptionsOf(const FunctionDescription& pf) {
    if (pf.sriovVfs == 0) {
        return {};
    }
    const std::string at = pf.location.text();
    // The next PF function's VFs start kTotalVfs routing ids further on, so a larger number would
    // overlap them.
    if (pf.sriovVfs > kTotalVfs) {
        throw HostError(at + ": sriov_vfs is at most " + std::to_string(kTotalVfs));
    }
    // With function 7 as the highest, the last VF sits at 0x80 + 56 + 7 = 0xBF, still on the same
    // bus.
    if (pf.location.device != 0 || pf.location.function >= kPfFunctions) {
        throw HostError(at + ": a physical function with virtual functions is at device 0");
    }
    std::vector<FunctionDescription> vfs;
    for (uint32_t n = 0; n < pf.sriovVfs; ++n) {
        // The offset counts from the PF's own id, so the function number cancels out. VF 3 of
        // function 2: 2 + 0x8E + 3 = 0x93, which is device 0x12, function 3.
        const uint32_t rid = pf.location.function + firstVfOffset(pf.location) + n * kVfStride;
        FunctionDescription vf;
        vf.location = pf.location;
        vf.location.device = (uint8_t)(rid >> 3);
        vf.location.function = (uint8_t)(rid & 7);
        vf.family = pf.family;
        vf.vendorId = pf.vendorId;
        vf.deviceId = kVfDeviceId;
        vf.subsystemVendorId = pf.subsystemVendorId;
        vf.subsystemId = pf.subsystemId;
        vf.revision = pf.revision;
        vf.driver = pf.driver;
        vf.inProc = pf.inProc;
        vfs.push_back(vf);
    }
    return vfs;
}

void addSriovCapability(const FunctionDescription& pf, std::vector<uint8_t>& c) {
    // A VF gets no such capability of its own. A PF set to no VFs still gets one, with NumVFs 0.
    if (pf.deviceId == kVfDeviceId || pf.location.device != 0 || pf.location.function >= kPfFunctions) {
        return;
    }
    (void)addSriovCapabilityAfter(c, serialNumberOffset(pf),
                                  {kTotalVfs, pf.sriovVfs, firstVfOffset(pf.location), kVfStride, kVfDeviceId});
}

VirtualFunctions::VirtualFunctions(Function& function, std::function<uint16_t()> vebSeid)
    : function_(function),
      vebSeid_(std::move(vebSeid)) {}

uint32_t VirtualFunctions::vfCount() const { return function_.description().sriovVfs; }

bool VirtualFunctions::adminQueueVf(uint32_t offset, uint32_t* vf) {
    // The ten blocks span 0x80800 up to 0x83000. Offset 0x81808 is 0x1008 past the first, 8 bytes
    // into its block, so it belongs to VF 2.
    if (offset < kAdminQueueRegisters || offset >= kAdminQueueRegisters + kAdminQueueBlocks * kAdminQueueBlock ||
        offset % 4 != 0) {
        return false;
    }
    *vf = (offset - kAdminQueueRegisters) % kAdminQueueBlock / 4;
    return true;
}

bool VirtualFunctions::read(uint32_t offset, uint32_t* value) const {
    uint32_t vf = 0;
    // False for a VF the PF has: its registers are not answered here.
    if (!adminQueueVf(offset, &vf) || vf < vfCount()) {
        return false;
    }
    *value = 0;
    return true;
}

bool VirtualFunctions::write(uint32_t offset, uint32_t) const {
    uint32_t vf = 0;
    // True claims the write, and the value is dropped.
    return adminQueueVf(offset, &vf) && vf >= vfCount();
}

bool VirtualFunctions::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc) {
    const uint16_t opcode = d.opcode();
    if (opcode == kAddVsi && d.u8(18) == kConnectionVf) {
        const uint16_t veb = vebSeid_();
        uint16_t seid = kFirstVfVsiSeid;
        // Takes the lowest free seid: with 600 and 602 in use the next VSI gets 601. The loop ends
        // because the map never holds more than kVfVsis entries.
        while (vsis_.count(seid) != 0) {
            ++seid;
        }
        // A VEB seid of 0 is refused even when the command names uplink 0.
        if (veb == 0 || d.u16(16) != veb || d.u8(20) >= vfCount()) {
            rc = kRcInvalid;
        } else if (vsis_.size() >= kVfVsis) {
            rc = kRcNoSpace;
        } else {
            // The reply overwrites the request in place, and byte 20 holds the VF number until the
            // VSI count replaces it, so the VF has to be saved first.
            vsis_[seid] = {d.u8(20), {}};
            d.set16(16, seid);
            d.set16(18, seid);
            d.set16(20, (uint16_t)vsis_.size());
            d.set16(22, (uint16_t)(kVfVsis - vsis_.size()));
            rc = kRcOk;
        }
        dataBack = false;
        return true;
    }
    if (opcode == kDeleteElement) {
        // Erasing the VSI drops its filters with it. For an unknown seid nothing has changed, and
        // false leaves the command to the caller.
        if (vsis_.erase(d.u16(16)) == 0) {
            return false;  // not a VF's VSI
        }
        rc = kRcOk;
        return true;
    }
    if (opcode != kAddMacVlan && opcode != kRemoveMacVlan) {
        return false;
    }
    // The seid is the low ten bits: 0x8258 names VSI 0x258, which is 600.
    const auto vsi = vsis_.find((uint16_t)(d.u16(18) & kSeidMask));
    if (vsi == vsis_.end()) {
        return false;  // a filter of another VSI
    }
    dataBack = false;
    rc = kRcOk;
    const uint16_t n = d.u16(16);
    // Checked before an element is read, so a short buffer changes no filter: three elements need
    // 48 bytes.
    if (n == 0 || buffer.size() < (size_t)n * kElementBytes) {
        rc = kRcInvalid;
        return true;
    }
    std::vector<Filter>& filters = vsi->second.filters;
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = buffer.data() + (size_t)i * kElementBytes;
        Filter f{};
        std::copy_n(e, 6, f.mac.begin());
        f.vlan = (uint16_t)(e[6] | e[7] << 8);
        f.queue = (uint16_t)(e[10] | e[11] << 8);
        // Address and VLAN together identify a filter; the queue is not compared, so a removal
        // need not name the right one.
        const auto same = std::find_if(filters.begin(), filters.end(),
                                       [&](const Filter& g) { return g.mac == f.mac && g.vlan == f.vlan; });
        if (opcode == kAddMacVlan) {
            // Adding a filter that exists succeeds and keeps the queue it had.
            if (same == filters.end()) {
                filters.push_back(f);
            }
        } else if (same != filters.end()) {
            filters.erase(same);
        } else {
            // The loop goes on after a missing entry: later elements are still removed, and the
            // command ends with this code.
            rc = kRcNoEntry;
        }
    }
    return true;
}

std::optional<uint32_t> VirtualFunctions::queueFor(const uint8_t* destination) const {
    if (function_.fault("vf_switch_blind") != 0) {
        return std::nullopt;  // the VFs' filters steer nothing
    }
    for (const auto& [seid, vsi] : vsis_) {
        for (const Filter& f : vsi.filters) {
            // The destination address alone decides here. If several filters hold it, the VSI with
            // the lowest seid wins, and within it the filter added first.
            if (std::equal(f.mac.begin(), f.mac.end(), destination)) {
                return f.queue;
            }
        }
    }
    return std::nullopt;
}

void VirtualFunctions::reset() { vsis_.clear(); }

nlohmann::json VirtualFunctions::report() const {
    size_t filters = 0;
    for (const auto& [seid, vsi] : vsis_) {
        filters += vsi.filters.size();
    }
    uint32_t queues = 0;
    // The second bound keeps the offsets below inside one register block of 256 VFs.
    for (uint32_t vf = 0; vf < vfCount() && vf < kAdminQueueBlock / 4; ++vf) {
        for (uint32_t length : {kSendLength, kReceiveLength}) {
            // Send and receive rings count separately, so a VF with both enabled adds 2.
            queues += (function_.storedRegister(length + 4 * vf) & kLengthEnable) != 0 ? 1 : 0;
        }
    }
    return {{"vfs", vfCount()}, {"vsis", vsis_.size()}, {"filters", filters}, {"admin_queues", queues}};
}

}  // namespace hostsim::selk
