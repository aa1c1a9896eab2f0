// The simulated host's PCI Express slots on the configuration space alone: a bridge's slot
// control bit 10 takes the functions on its buses away and brings them back in their power-on
// state, as every process of the host sees them; functions on other buses stay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/base_driver.h"
#include "kernel/records.h"
#include "host/pci_slots.h"
#include "kor_types.h"
#include "model/device_model.h"
#include "model/function.h"
#include "test_kernel_support.h"

namespace {

constexpr uint32_t kSlotExpress = 0xA0;  // where the host builds the PCI Express capability
constexpr uint32_t kSlotControlAt = kSlotExpress + 24;
constexpr uint16_t kSlotPowerOff = 1u << 10;

// A bridge family of this test: type-1 header, secondary bus 0x3b, subordinate 0x3c, a slot
// with a power controller.
void RegisterSlotBridgeFamily() {
    hostsim::FamilyHooks hooks;
    hooks.adjustConfigSpace = [](const hostsim::FunctionDescription&, std::vector<uint8_t>& c) {
        c[0x0B] = 0x06;
        c[0x0A] = 0x04;
        c[0x0E] = 0x01;
        c[0x19] = 0x3b;
        c[0x1A] = 0x3c;
        const uint32_t capabilities = 0x42;  // power controller, hot-plug capable
        memcpy(&c[kSlotExpress + 20], &capabilities, 4);
    };
    hostsim::registerFamilyHooks("slot_bridge", hooks);
}

nlohmann::json SlotHost(nlohmann::json bridgeFaults) {
    auto nic = [](const char* at) {
        return nlohmann::json{{"location", at}, {"family", "40g"}, {"device_id", "0x1572"}, {"driver", "selkn"}};
    };
    return {{"settings", {{"loaded_drivers", {"selkn"}}}},
            {"functions",
             {{{"location", "0000:00:1c.0"}, {"family", "slot_bridge"}, {"in_proc", true}, {"faults", bridgeFaults}},
              nic("0000:3b:00.0"),
              nic("0000:3c:00.0"),
              nic("0000:3d:00.0")}}};
}

void SetSlotPower(hostsim::Function& bridge, bool off) {
    uint16_t control = 0;
    ASSERT_TRUE(bridge.readConfig(kSlotControlAt, &control, 2));
    control = (uint16_t)(off ? control | kSlotPowerOff : control & ~kSlotPowerOff);
    ASSERT_TRUE(bridge.writeConfig(kSlotControlAt, &control, 2));
}

hostsim::Function& At(hostsim::Host& host, const char* location) {
    return *host.function(*hostsim::PciLocation::parse(location));
}

class PciSlotPowerSim : public simtest::KernelHostTest {
protected:
    void TearDown() override {
        if (driver_ != 0) {
            vmk_MgmtUserDestroy(driver_);
        }
        KernelHostTest::TearDown();
    }
    // The status of a read of the function's configuration header through its base driver (0: it
    // answered).
    uint32_t BaseDriverRead(const hostsim::PciLocation& location) {
        if (driver_ == 0) {
            simtest::TestSignature s("selkn_DrvMgmtToKernel", hostsim::kernel::kBaseDriverVendor, false);
            EXPECT_EQ(vmk_MgmtUserInit(&s.signature, 0, &driver_), 0);
        }
        hostsim::kernel::BaseAccessRecord r{};
        r.Command = hostsim::kernel::kAccessCmdPciData;
        r.PciData.ByteOffset = 0;
        r.PciData.DwordCount = 4;
        r.Status = hostsim::kernel::kStatusPreset;
        uint64_t handle = hostsim::kernel::BaseDriverDeviceHandle(location);
        EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(driver_, 0, hostsim::kernel::kCallbackAccess, 2, &handle, &r), 0);
        return r.Status;
    }
    VMK_MGMT_HANDLE driver_ = 0;
};

TEST_F(PciSlotPowerSim, TheFunctionsOnTheSlotsBusesGoAndComeBackAtPowerOn) {
    RegisterSlotBridgeFamily();
    makeHost(SlotHost(nlohmann::json::object()));
    simtest::TempHost& h = *temp_;
    hostsim::Function& bridge = At(*h.host, "0000:00:1c.0");
    const uint32_t bar0 = At(*h.host, "0000:3c:00.0").readConfig32(0x10);
    ASSERT_NE(bar0 & ~0xFu, 0u);

    ASSERT_NO_FATAL_FAILURE(SetSlotPower(bridge, true));
    // Another process's view of the host sees the same.
    std::unique_ptr<hostsim::Host> other = hostsim::Host::open(h.dir);
    uint32_t value = 0;
    for (hostsim::Host* host : {h.host.get(), other.get()}) {
        for (const char* below : {"0000:3b:00.0", "0000:3c:00.0"}) {
            EXPECT_EQ(At(*host, below).readConfig32(0), 0xFFFFFFFFu) << below;
            EXPECT_FALSE(At(*host, below).readRegister(0, &value)) << below;
            EXPECT_TRUE(At(*host, below).description().slotPowerOff) << below;
        }
        EXPECT_EQ(At(*host, "0000:3d:00.0").readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(At(*host, "0000:00:1c.0").readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID);
    }
    // Its base driver's calls fail too.
    EXPECT_NE(BaseDriverRead(*hostsim::PciLocation::parse("0000:3b:00.0")), 0u);
    EXPECT_EQ(BaseDriverRead(*hostsim::PciLocation::parse("0000:3d:00.0")), 0u);
    // A write to a function without power is lost.
    const uint32_t command = 0x0006;
    EXPECT_TRUE(At(*h.host, "0000:3c:00.0").writeConfig(0x04, &command, 2));

    ASSERT_NO_FATAL_FAILURE(SetSlotPower(bridge, false));
    hostsim::Function& back = At(*other, "0000:3c:00.0");
    EXPECT_EQ(back.readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(back.readConfig32(0x10), bar0 & 0xFu);  // the BAR's type stays, its address is gone
    EXPECT_EQ(back.readConfig32(0x04) & 0xFFFF, 0u);
    EXPECT_TRUE(back.readRegister(0, &value));
}

TEST_F(PciSlotPowerSim, ASlotWhosePowerDoesNotFollowKeepsItsBitAndItsFunctions) {
    RegisterSlotBridgeFamily();
    makeHost(SlotHost({{"slot_power_stuck", 1}}));
    simtest::TempHost& h = *temp_;
    hostsim::Function& bridge = At(*h.host, "0000:00:1c.0");
    ASSERT_NO_FATAL_FAILURE(SetSlotPower(bridge, true));
    uint16_t control = 0;
    ASSERT_TRUE(bridge.readConfig(kSlotControlAt, &control, 2));
    EXPECT_EQ(control & kSlotPowerOff, 0);
    EXPECT_EQ(At(*h.host, "0000:3b:00.0").readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID);
}

// The host's own power cycle (hostsim power-cycle DIR) switches every slot on again.
TEST_F(PciSlotPowerSim, TheHostsPowerCycleSwitchesEverySlotOnAgain) {
    RegisterSlotBridgeFamily();
    makeHost(SlotHost(nlohmann::json::object()));
    simtest::TempHost& h = *temp_;
    hostsim::Function& bridge = At(*h.host, "0000:00:1c.0");
    ASSERT_NO_FATAL_FAILURE(SetSlotPower(bridge, true));
    ASSERT_EQ(At(*h.host, "0000:3b:00.0").readConfig32(0), 0xFFFFFFFFu);

    hostsim::powerOnEverySlot(*h.host);
    uint16_t control = 0;
    ASSERT_TRUE(bridge.readConfig(kSlotControlAt, &control, 2));
    EXPECT_EQ(control & kSlotPowerOff, 0);
    for (const char* below : {"0000:3b:00.0", "0000:3c:00.0"}) {
        EXPECT_EQ(At(*h.host, below).readConfig32(0) & 0xFFFF, KOR_MAKER_VENDOR_ID) << below;
        EXPECT_FALSE(At(*h.host, below).description().slotPowerOff) << below;
    }
}

}  // namespace
