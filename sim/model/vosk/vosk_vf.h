// A virtual function of a simulated gqn (0x10CA) or gqai (0x1520). It exists while its
// physical function's SR-IOV capability (configuration 0x160) enables it: VF Enable with NumVFs
// above n (the description's sriov_vfs, at most kMailboxFunctions), and sits at the routing id
// that capability gives: on the same bus, physical function f's VF n is at routing id
// f + kVfOffset + n * stride (stride 2 on gqn, 4 on gqai), so gqai's first port has its VFs
// at devices 0x10-0x17, function 0. A host is made with them. Its registers:
//   CTRL 0x0000: bit 26 starts a function reset, which the VF mailbox shows as under way (0x40)
//     for kVfResetNs and then as done (0x80, once);
//   STATUS 0x0008: link (0x2), 1000 Mb/s (0x80) and full duplex (0x1) while the physical
//     function's link is up;
//   the VF mailbox 0x0C40 and its 16-word buffer 0x0800, the virtual end of the physical
//     function's mailbox n (vosk_mailbox.h).
// The physical function's driver answers each message the VF sends at once (it acknowledges
// and replies in the same buffer): reset (type 1) with 0x80000001 and the VF's MAC address
// (its function's), and from then on its replies carry the ready bit 0x20000000; set MAC
// (2) accepted, or refused with 0x40000002 by knob; multicast list (3), VLAN (4), maximum
// frame (5) and promiscuous mode (6) accepted and kept; any other type refused (nack).
// The physical function's SR-IOV capability places the VFs' BARs: system page size 0x200 (2 MB
// pages, also 0x200 pages of 4 KB), VF BAR0 (64-bit) at a base of its own and VF BAR3 16 MB
// above it; VF n's BAR0 is at the VF BAR0 base + n * 2 MB and its MSI-X BAR at the VF BAR3
// base + n * 4 MB, and the host is made with each VF's register BAR at that address.
// Knobs of the VF's function: pf_driver_silent (flag: no answer at all), vf_request_refused
// (flag: set-MAC requests are refused).
// Its data path (vosk_vf_data_path.h): two transmit and two receive queues in its window, DMA
// through the host's memory. Its frames go through the physical function's pool switch
// (vosk_data_path.h, pool n = VF n): one for another pool's address goes to that pool, any
// other out through the physical function's port; a frame the physical function receives for
// a pool's address lands in that VF's receive queue 0. Knob of the physical function:
// vf_rx_dropped (flag: frames the switch hands a VF are counted as missed and lost).
#pragma once

#include <cstdint>
#include <vector>

#include "model/device_model.h"
#include "model/vosk/vosk_vf_data_path.h"

namespace hostsim::vosk {

class VoskModel;

constexpr uint32_t kVfOffset = 0x80;
constexpr uint64_t kVfResetNs = 50'000;
constexpr uint32_t kVfMessageAck = 0x80000000;
constexpr uint32_t kVfMessageNack = 0x40000000;
constexpr uint32_t kVfMessageReady = 0x20000000;

// The physical function's SR-IOV capability: its place, and the registers the VFs' presence
// follows (VF Enable in the control, NumVFs).
constexpr uint32_t kSriovCapability = 0x160;
constexpr uint32_t kSriovControl = kSriovCapability + 0x08;
constexpr uint32_t kSriovControlVfEnable = 0x0001;
constexpr uint32_t kSriovNumVfs = kSriovCapability + 0x10;
constexpr const char* kKnobVfRxDropped = "vf_rx_dropped";

constexpr uint32_t kVfSystemPageSize = 0x200;
constexpr uint64_t kVfBarStride = 0x200000;  // the system page size in bytes
constexpr uint64_t kVfBar3Offset = 0x1000000;

// The VF BAR0 base of the physical function at `pf` (every physical function its own range,
// apart from the host's BAR0 addresses).
uint64_t vfBar0Base(const PciLocation& pf);

struct VfPart {
    uint16_t deviceId;
    uint16_t pfDeviceId;
    uint32_t stride;
    uint32_t macType;  // the VF's adapter MAC type
};

// The VF part of a device id (nullptr: not a VF this simulator builds).
const VfPart* vfPartOf(uint16_t deviceId);

// The virtual functions the host has for physical function `pf` (their locations, VF 0 first).
std::vector<PciLocation> vfLocationsOf(Function& pf);
// The descriptions of the virtual functions a physical function's SR-IOV settings bring;
// throws HostError for a part without them, a count above kMailboxFunctions or a physical
// function not at device 0.
std::vector<FunctionDescription> vfDescriptionsOf(const FunctionDescription& pf);
// The SR-IOV capability of a physical function that has virtual functions (after the device
// serial number, which then points to it).
void addSriovCapability(const FunctionDescription& pf, std::vector<uint8_t>& config);

class VoskVfModel;
// The model of physical function `pf`'s VF n (nullptr: none on the host).
VoskVfModel* vfModelOf(Function& pf, uint32_t n);

class VoskVfModel : public DeviceModel {
public:
    VoskVfModel(Function& function, const VfPart& part);

    bool readRegister(uint32_t offset, uint32_t* value) override;
    bool writeRegister(uint32_t offset, uint32_t value) override;
    void addToShow(nlohmann::json& state) override;

    // What the physical function's driver keeps of this VF's requests.
    const std::vector<uint16_t>& multicastHashes() const { return hashes_; }
    uint32_t maxFrame() const { return maxFrame_; }
    uint32_t promiscuousMode() const { return promiscuous_; }
    const std::vector<uint16_t>& vlans() const { return vlans_; }
    // A frame the physical function's pool switch hands this VF (false: not taken).
    bool poolReceive(const std::vector<uint8_t>& frame);

private:
    // The physical function's model and this VF's number there (nullptr: none on the host).
    VoskModel* pf(uint32_t* index);
    Function* pfFunction(uint32_t* index);
    void pfDriverAnswer(VoskModel& pf, uint32_t n);
    uint64_t nowNs() const;

    const VfPart& part_;
    uint64_t resetDoneAt_ = 0;  // 0: no reset under way
    bool clearToSend_ = false;
    std::vector<uint16_t> hashes_;
    std::vector<uint16_t> vlans_;
    uint32_t maxFrame_ = 0;
    uint32_t promiscuous_ = 0;
    VfDataPath dataPath_;
};

}  // namespace hostsim::vosk
