// The simulated 10-gigabit virtual functions (parvox_virtual_functions.h).
#include "model/parvox/parvox_virtual_functions.h"

#include <cstring>
#include <string>

#include "model/parvox/parvox_identity.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kSriovCapability = 0x160;
// The upper-half id shares its dword with a lower half that addVirtualFunctionFields writes as
// zero.
constexpr uint32_t kVfDeviceId = kSriovCapability + 0x18;  // upper half
constexpr uint32_t kSupportedPageSizes = kSriovCapability + 0x1C;
constexpr uint32_t kSystemPageSize = kSriovCapability + 0x20;
constexpr uint32_t kVfBar0 = kSriovCapability + 0x24;
// In the SR-IOV page size registers, bit n stands for pages of 2^(n + 12) bytes, so bit 0 is 4 KB.
constexpr uint32_t kPageSize4K = 0x1;
constexpr uint32_t kMostVfs = 64;
// Every physical function its own range of VF BARs, apart from the host's BAR0 addresses and
// the other families' VF ranges.
constexpr uint64_t kVfBarsFirst = 0x3E000000000ull;
// 64 VFs of 0x4000 bytes fill these 0x100000 bytes exactly. Raising kMostVfs or the BAR stride
// without raising this makes one function's VF BARs run into the next function's range.
constexpr uint64_t kVfBarsPerPf = 0x100000ull;
constexpr uint64_t kVfBarsEnd = kVfBarsFirst + (1ull << 19) * kVfBarsPerPf;  // every segment, bus and function

// The VF device id of a physical function's part, 0 for a part whose VFs are not built.
uint16_t vfDeviceIdOf(uint16_t pfDeviceId) {
    const auto identity = identifyDevice(pfDeviceId);
    // A device id that is itself a virtual function's gets 0 too, so VFs can't be nested.
    if (!identity || identity->virtualFunction) {
        return 0;
    }
    switch (identity->generation->generation) {
    case Generation::Tqb: return 0x10ED;
    case Generation::Tqd: return 0x1515;
    default: return 0;
    }
}

uint64_t vfBar0Base(const PciLocation& pf) {
    // Segment, bus and function form an index into equal slices. Segment 0, bus 3, function 1
    // gives 3 << 3 | 1 = 25, so the base is 0x3E000000000 + 25 x 0x100000 = 0x3E001900000.
    return kVfBarsFirst + (((uint64_t)pf.segment << 11 | (uint64_t)pf.bus << 3 | pf.function) * kVfBarsPerPf);
}

void put32(std::vector<uint8_t>& c, uint32_t at, uint32_t v) { memcpy(&c[at], &v, 4); }

}  // namespace

std::vector<FunctionDescription> virtualFunctionsOf(const FunctionDescription& pf) {
    // This comes before the part check, so a part without VFs is an error only when its
    // description asks for some.
    if (pf.sriovVfs == 0) {
        return {};
    }
    const std::string at = pf.location.text();
    const uint16_t vfDeviceId = vfDeviceIdOf(pf.deviceId);
    if (vfDeviceId == 0) {
        throw HostError(at + ": this 10-gigabit part has no virtual functions the simulator builds (sriov_vfs)");
    }
    if (pf.sriovVfs > kMostVfs) {
        throw HostError(at + ": sriov_vfs is at most " + std::to_string(kMostVfs));
    }
    const uint32_t pfRid = (uint32_t)pf.location.bus << 8 | (uint32_t)pf.location.device << 3 | pf.location.function;
    std::vector<FunctionDescription> vfs;
    for (uint32_t n = 0; n < pf.sriovVfs; ++n) {
        // For a function at bus 3, device 0, function 1 the routing id is 0x301, so VF 0 gets
        // 0x481 (bus 4, device 0x10, function 1) and VF 1 gets 0x483 (function 3).
        const uint32_t rid = pfRid + kParvoxFirstVfOffset + n * kParvoxVfStride;
        // A routing id has 16 bits; without this check the cast to an 8-bit bus below would wrap
        // to a low bus number.
        if (rid > 0xFFFF) {
            throw HostError(at + ": its virtual functions would lie past the last bus");
        }
        FunctionDescription vf;
        // Copying the whole location first keeps the segment; the routing id replaces just bus,
        // device and function.
        vf.location = pf.location;
        vf.location.bus = (uint8_t)(rid >> 8);
        vf.location.device = (uint8_t)(rid >> 3 & 0x1F);
        vf.location.function = (uint8_t)(rid & 7);
        vf.family = pf.family;
        vf.vendorId = pf.vendorId;
        vf.deviceId = vfDeviceId;
        vf.subsystemVendorId = pf.subsystemVendorId;
        vf.subsystemId = pf.subsystemId;
        vf.revision = pf.revision;
        vf.driver = pf.driver;
        vf.inProc = pf.inProc;
        vf.bar0Address = vfBar0Base(pf.location) + n * kParvoxVfBarStride;
        vfs.push_back(vf);
    }
    return vfs;
}

bool madeByItsParent(const FunctionDescription& vf) {
    // The address alone decides, so the range must stay apart from every other BAR address the
    // host hands out.
    return vf.bar0Address >= kVfBarsFirst && vf.bar0Address < kVfBarsEnd;
}

void addVirtualFunctionFields(const FunctionDescription& pf, std::vector<uint8_t>& c) {
    const uint16_t vfDeviceId = vfDeviceIdOf(pf.deviceId);
    // The space must reach the end of the 64-bit VF BAR0 (0x18C), since put32 checks no bounds. A
    // shorter one is left unchanged, without an error.
    if (vfDeviceId == 0 || c.size() < kVfBar0 + 8) {
        return;
    }
    put32(c, kVfDeviceId, (uint32_t)vfDeviceId << 16);
    put32(c, kSupportedPageSizes, kPageSize4K);
    put32(c, kSystemPageSize, kPageSize4K);
    const uint64_t base = vfBar0Base(pf.location);
    // The low four bits are the BAR's type: 0x4 for 64-bit and 0x8 for prefetchable. A base of
    // 0x3E001900000 becomes 0x0190000C here and 0x3E0 in the next dword.
    put32(c, kVfBar0, (uint32_t)(base & 0xFFFFFFF0u) | 0x0C);  // 64-bit prefetchable memory
    put32(c, kVfBar0 + 4, (uint32_t)(base >> 32));
}

}  // namespace hostsim::parvox
