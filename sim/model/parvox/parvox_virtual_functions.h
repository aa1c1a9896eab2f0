// The virtual functions of a simulated tqb or Tqd physical function: the host is made with
// the description's sriov_vfs of them (at most the capability's 64), each a PCI function of
// its own at the routing id the physical function's SR-IOV capability gives (its routing id
// + 0x180 + 2 n, so the VFs of a function on bus b sit on bus b + 1), with the VF device id
// (0x10ED, 0x1515) and VF n's register BAR at the capability's VF BAR0 + n x 16 KB. The
// capability (0x160) carries the VF device id (dword 0x178, upper half), the supported and
// the system page size (4 KB, 0x17C and 0x180) and VF BAR0 (64-bit, 0x184). A virtual
// function reaches its registers through its physical function (parvox_mailbox.h,
// parvox_pool_switch.h); its own function gives it DMA memory.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace hostsim::parvox {

constexpr uint64_t kParvoxVfBarStride = 0x4000;
// The SR-IOV routing of the virtual functions: the first one's offset from the physical
// function and the stride between them (dword 0x174). Placeholders a part of the family would
// give; the module numbers a virtual function from the routing these make.
constexpr uint16_t kParvoxFirstVfOffset = 0x180;
constexpr uint16_t kParvoxVfStride = 2;

// The host's virtual functions of physical function `pf`; throws HostError for a part without
// them or too many.
std::vector<FunctionDescription> virtualFunctionsOf(const FunctionDescription& pf);
// Whether a description is one of those (its register BAR in the virtual functions' range): a
// virtual function's device id is refused in any other.
bool madeByItsParent(const FunctionDescription& vf);
// The capability's fields that place the virtual functions.
void addVirtualFunctionFields(const FunctionDescription& pf, std::vector<uint8_t>& config);

}  // namespace hostsim::parvox
