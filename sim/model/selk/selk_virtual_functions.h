// The virtual functions of a simulated 40-gigabit PF: as many as the function's SR-IOV setting
// (`sriov_vfs` of `hostsim create`, at most kTotalVfs) gives it. The host lists each as a PCI
// function of its own (device kVfDeviceId) at the routing id the PF's SR-IOV capability gives
// (configuration 0x160: VF Enable and NumVFs set from the setting, TotalVFs kTotalVfs, first VF
// offset and stride such that VF n of the PF at function f sits at routing id 0x80 + 8 f + n);
// its own registers are those of the plain model: the PF reaches it through its own register
// window. What the model keeps of them:
//
// - the VF admin-queue registers of VF n (PF view, + 4 n): send ring head 0x82000, tail 0x82800,
//   base 0x80800 / 0x81000, length 0x81800; receive ring head 0x82400, tail 0x82C00, base
//   0x80C00 / 0x81400, length 0x81C00. Those of a VF the PF does not have read 0 and keep
//   nothing written to them.
// - the VSIs the firmware adds for VFs (0x0210 with connection type 1: the uplink must be the
//   PF's VEB, the VF one the PF has; seids from kFirstVfVsiSeid, at most kVfVsis), deleted by
//   0x0243, and their MAC/VLAN filters (0x0250 / 0x0251 naming such a VSI), each with the queue
//   it steers to: a received frame whose destination one of them names goes to that queue.
//   Knob vf_switch_blind (flag): the VFs' filters steer nothing (their frames go where the PF's
//   filters send them).
// - the PF/VF messages travel through the protocol engine's mailbox (selk_pe_mailbox.h).
//
// `hostsim show` reports them as the function's "virtual_functions".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "model/selk/selk_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint16_t kVfDeviceId = 0x154C;
constexpr uint32_t kTotalVfs = 8;  // placeholder: the VFs a PF's SR-IOV capability offers

// The descriptions of a PF's VFs (none without `sriov_vfs`), and its SR-IOV capability.
std::vector<FunctionDescription> vfDescriptionsOf(const FunctionDescription& pf);
void addSriovCapability(const FunctionDescription& pf, std::vector<uint8_t>& config);

constexpr uint16_t kFirstVfVsiSeid = 600;  // placeholder: the seids the firmware gives VF VSIs
constexpr size_t kVfVsis = 32;             // placeholder: the VF VSIs the firmware has room for

class VirtualFunctions {
public:
    VirtualFunctions(Function& function, std::function<uint16_t()> vebSeid);

    // A VF admin-queue register of a VF the PF does not have (false: any other register).
    bool read(uint32_t offset, uint32_t* value) const;
    bool write(uint32_t offset, uint32_t value) const;
    // The VSI and filter commands of VF VSIs (true when handled).
    bool command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc);
    // The receive queue a VF's filter steers a destination address to (none: no VF takes it).
    std::optional<uint32_t> queueFor(const uint8_t* destination) const;
    void reset();
    nlohmann::json report() const;
    size_t vsis() const { return vsis_.size(); }

private:
    struct Filter {
        std::array<uint8_t, 6> mac;
        uint16_t vlan;
        uint16_t queue;
    };
    struct Vsi {
        uint8_t vf;
        std::vector<Filter> filters;
    };
    uint32_t vfCount() const;
    // The VF number whose admin-queue register an offset is (false: not one).
    static bool adminQueueVf(uint32_t offset, uint32_t* vf);

    Function& function_;
    std::function<uint16_t()> vebSeid_;
    std::map<uint16_t, Vsi> vsis_;
};

}  // namespace hostsim::selk
