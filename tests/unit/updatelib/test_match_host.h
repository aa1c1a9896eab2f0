// A simulated host with a small adapter module for the initialisation, matching,
// validation and availability tests. The module claims every function of the maker whose
// device id is not kUnclaimedId, answers the MAC type and firmware mode the test sets, and
// can refuse openings with "PCI memory resources are exclusive" to drive the forced
// base-driver retry. It records the initialisation flags of every opening.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "selk_mac_types.h"
#include "config/vem_config.h"
#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "host_fixture.h"

namespace matchtest {

constexpr uint16_t kUnclaimedId = 0x1521;

// One PCI function of the host.
struct HostFunction {
    std::string Location;  // "0000:5e:00.0"
    uint16_t DeviceId = 0x1572;
    uint16_t SubsystemVendorId = 0x1E6C;
    uint16_t SubsystemId = 0x0001;
    uint8_t Revision = 0x02;
};

// How openings are answered.
enum class Opening { Succeed, ExclusiveUntilForced, AlwaysExclusive, Fail };

struct ModuleBehaviour {
    KOR_MAC_TYPE MacType = 0x50001;
    Opening Open = Opening::Succeed;
    bool ModeImplemented = true;
    uint32_t FirmwareMode = 0;           // answered for every function ...
    int RecoveryFunction = -1;           // ... except this PCI function number, which answers 1
    uint32_t EepromType = 2;             // shadow RAM in flash
    uint32_t EepromWords = 0;            // 0: the size is asked when needed (no such slot here)
    uint32_t FlashBytes = 0;             // 0: no flash-size slot
    std::map<uint32_t, uint16_t> Words;  // shadow-RAM words that are not 0
    std::vector<uint32_t> Flags;         // flags of every opening, in order
};

ModuleBehaviour& behaviour();

class MatchHost : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host, starts the OS layer, registers the module under `moduleId` and builds
    // the device list.
    void Start(const std::vector<HostFunction>& functions, KOR_MODULE_ID moduleId = KOR_SELK_MODULE_ID);

    VEM_DEVICE* Device(uint32_t index);
    VEM_FUNCTION* Function(uint32_t device, uint32_t function);
    // A section naming the maker's vendor id and `deviceId`, with the reader's defaults.
    VEM_CONFIG_DEVICE* AddSection(uint16_t deviceId);
    VEM_CONFIG_DEVICE* Section(uint32_t index);

    VEM_LIST devices_ = {};
    VEM_LIST configs_ = {};

private:
    const KOR_MODULE_INTERFACE* saved_ = nullptr;
    KOR_MODULE_ID moduleId_ = 0;
};

// A section record outside any list, with the reader's defaults.
std::unique_ptr<VEM_CONFIG_DEVICE> NewSection(uint16_t deviceId);

}  // namespace matchtest
