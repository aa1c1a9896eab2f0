// The device and function capability lists of the simulated 40-gigabit firmware.
#include <cstring>

#include "model/function.h"
#include "model/selk/selk_firmware.h"
#include "model/selk/selk_registers.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kElementSize = 32;
// An id above every one the decoders take: the filler of caps_need_more.
constexpr uint16_t kFillerCapability = 243;
// So many fit the 16-bit data length of an answer.
constexpr int64_t kMaxFillers = 2000;

}  // namespace

std::vector<Firmware::Capability> Firmware::capabilities(bool device) {
    const uint32_t pf = pfOf(function_);
    const uint32_t port = portOf(function_);
    const uint32_t pfs = pfCountOf(function_);
    const uint32_t queues = device ? kQueuesPerPf * pfs : kQueuesPerPf;
    const uint32_t baseQueue = device ? 0 : pf * kQueuesPerPf;
    const uint32_t srevCheckDisabled = function_.fault("srev_check_disabled") != 0 ? 1u : 0u;
    std::vector<Capability> caps = {
        {1, 1, 0, 0, 0},                     // switch mode
        {2, 1, 0, 0, 0},                     // management mode
        {5, 1, (1u << pfs) - 1, 0, 0},       // valid functions
        {18, 1, 1, 0, 0},                    // SR-IOV
        {19, 1, device ? 64u : 32u, 0, 0},   // VF count, base id
        {23, 1, device ? 384u : 64u, 0, 0},  // VSI count
        {24, 1, 1, 0x1, 8},                  // DCB, TC map, TC maximum
        {64, 1, device ? 512u : 64u, 7, 0},  // RSS table size, width
        {65, 1, queues, 0, baseQueue},       // receive queue pairs, base queue
        {66, 1, queues, 0, baseQueue},       // transmit queue pairs, base queue
        {67, 1, 129, 0, 0},                  // MSI-X vectors
        {68, 1, 5, 0, 0},                    // VF MSI-X vectors
        {69, 1, 8192, 8192, 0},              // flow director
        {70, 1, 1, 0, 0},                    // IEEE 1588
        {97, 1, 1, 0, kFirstLedPin + port},  // this port's LED pin
        {99, 1, 1, 1, port},                 // MDIO port: mode, number
        {128, 1, srevCheckDisabled, 0, 0},   // security-revision check: bit 0 disabled
    };
    if (device) {
        const int64_t npar = function_.fault("npar");
        const int64_t vantz = function_.fault("vantz_mode");
        const int64_t lockdown = function_.fault("fw_lockdown");
        caps.push_back({3, 1, npar != 0 ? 1u : 0u, 0, 0});
        caps.push_back({241, 1, vantz != 0 ? 1u : 0u, (uint32_t)vantz, 0});
        const uint32_t lockdownBits = lockdown == 1 ? 0x1u : lockdown >= 2 ? 0x3u : 0u;
        caps.push_back({242, 2, 0, lockdownBits, 0});
    }
    const int64_t more = function_.fault("caps_need_more");
    for (int64_t i = 0; i < more && i < kMaxFillers; ++i) {
        caps.push_back({kFillerCapability, 1, (uint32_t)i, 0, 0});
    }
    return caps;
}

uint16_t Firmware::listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device, bool& keepLength) {
    const std::vector<Capability> caps = capabilities(device);
    const size_t size = caps.size() * kElementSize;
    if (buffer.size() < size) {
        // The answer tells how much room the list needs.
        d.set16(4, (uint16_t)std::min<size_t>(size, 0xFFFF));
        d.set32(20, (uint32_t)caps.size());
        keepLength = true;
        return kRcNoSpace;
    }
    buffer.assign(size, 0);
    for (size_t i = 0; i < caps.size(); ++i) {
        uint8_t* e = &buffer[i * kElementSize];
        memcpy(e, &caps[i].id, 2);
        e[2] = caps[i].major;
        memcpy(e + 4, &caps[i].number, 4);
        memcpy(e + 8, &caps[i].logical, 4);
        memcpy(e + 12, &caps[i].physical, 4);
    }
    d.set32(20, (uint32_t)caps.size());
    return kRcOk;
}

}  // namespace hostsim::selk
