// Bring-up of a 100-gigabit function on a simulated host through the access layer: the
// update library's flags open it, versions and PF id are read, and release leaves the tools
// queue free and nothing allocated.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_identity.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "host_fixture.h"
#include "vexa_i.h"

namespace {

constexpr uint32_t kUpdateFlags = 0x68001020;        // tools queue for the NVM, CSR mailbox
constexpr uint32_t kUpdateFlagsForced = 0x68002020;  // the same with registers through the base driver
constexpr uint32_t kOwnerWord = 0x82000;

using lumora_test::OutstandingAllocations;

// One 100-gigabit function owned by the family's base driver.
nlohmann::json VexaFunction(uint8_t bus, uint8_t function, uint16_t deviceId,
                            const std::map<std::string, int64_t>& faults = {}) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = function;
    hostsim::FunctionDescription d =
        hostsim::vexa::makeFunctionDescription(location, deviceId, "00:1e:6c:00:00:0" + std::to_string(function), 2);
    d.driver = "vexan";
    d.interfaceName = "vmnic" + std::to_string(bus - 0xA0 + function);
    d.faults = faults;
    return hostsim::toJson(d);
}

KOR_DEVICE_LOCATION Location(uint8_t bus, uint8_t function) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    location.DeviceFunction = (uint8_t)(function << 5);
    return location;
}

// A virtual-time host whose only functions are the given 100-gigabit ones, with the family
// module registered.
class VexaBringUp : public lumora_test::SimulatedHostTest {
protected:
    void TearDown() override {
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }

    void StartHost(const std::vector<nlohmann::json>& functions) {
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = functions;
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        _KorRegisterModule(KOR_VEXA_MODULE_ID, _KorVexaGetModuleInterface());
        allocations_ = OutstandingAllocations();
    }

    // The owner word of the tools queue as the next agent sees it: an identification-only
    // open (no admin queue) reads the register.
    uint32_t OwnerWord(KOR_DEVICE_LOCATION location) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        uint32_t value = 0;
        EXPECT_EQ(KorInitializeAdapter(location, nullptr, &handle, 0), KOR_SUCCESS);
        if (handle != nullptr) {
            EXPECT_EQ(KorReadMacRegister32(handle, kOwnerWord, &value), KOR_SUCCESS);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        return value;
    }

    int64_t allocations_ = 0;
};

TEST(VexaStatusTexts, SharedAndFirmwareCodes) {
    EXPECT_STREQ(_KorVexaGetStatusString(0), "Success");
    EXPECT_STREQ(_KorVexaGetStatusString(-101), "Admin Queue timeout");
    EXPECT_STREQ(_KorVexaGetStatusString(-105), "Unknown Status returned");
    EXPECT_STREQ(_KorVexaGetAqErrorString(12), "Device or resource busy");
    EXPECT_STREQ(_KorVexaGetAqErrorString(29), "BMC Update in progress");
    EXPECT_STREQ(_KorVexaGetAqErrorString(30), "Unknown VEXA AQ error");
}

TEST(VexaClassification, VendorAndDeviceDecide) {
    struct Case {
        uint16_t vendor;
        uint16_t device;
        KOR_MAC_TYPE expected;
    };
    const Case cases[] = {
        {KOR_MAKER_VENDOR_ID, 0x1592, KOR_MAC_TYPE_VEXA_VQA},
        {KOR_MAKER_VENDOR_ID, 0x1590, KOR_MAC_TYPE_VEXA},
        {KOR_MAKER_VENDOR_ID, 0x12D0, KOR_MAC_TYPE_VEXA_VQF},
        {KOR_MAKER_VENDOR_ID, 0x1521, 0},
        {0x1234, 0x1592, 0},
    };
    for (const Case& c : cases) {
        uint8_t header[64] = {};
        header[0] = (uint8_t)c.vendor;
        header[1] = (uint8_t)(c.vendor >> 8);
        header[2] = (uint8_t)c.device;
        header[3] = (uint8_t)(c.device >> 8);
        header[8] = 1;
        EXPECT_EQ(_KorVexaGetMacTypeFromPci(header), c.expected) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(_KorVexaIsDeviceFromPci(header), c.expected != 0);
    }
}

// Each MAC type opens with both of the update library's flag sets: versions, capabilities
// and PF id come from the firmware, and release leaves the tools queue free and nothing
// allocated.
TEST_F(VexaBringUp, UpdateFlagsOpenEveryMacTypeAndReleaseCleanly) {
    struct Case {
        uint8_t bus;
        uint8_t function;
        uint16_t deviceId;
        KOR_MAC_TYPE macType;
    };
    const Case cases[] = {
        {0xAD, 0, 0x188A, KOR_MAC_TYPE_VEXA},
        {0xAE, 0, 0x1592, KOR_MAC_TYPE_VEXA_VQA},
        {0xAF, 1, 0x12D3, KOR_MAC_TYPE_VEXA_VQF},
    };
    std::vector<nlohmann::json> functions;
    for (const Case& c : cases) {
        functions.push_back(VexaFunction(c.bus, c.function, c.deviceId));
    }
    StartHost(functions);
    for (const Case& c : cases) {
        for (uint32_t flags : {kUpdateFlags, kUpdateFlagsForced}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.deviceId << " flags " << flags);
            const KOR_DEVICE_LOCATION location = Location(c.bus, c.function);
            KOR_ADAPTER_HANDLE handle = nullptr;
            ASSERT_EQ(KorInitializeAdapter(location, nullptr, &handle, flags), KOR_SUCCESS);
            KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
            ASSERT_NE(context, nullptr);
            const vexa_hw& hw = context->Hw;
            EXPECT_EQ(KorGetMacType(handle), c.macType);
            EXPECT_EQ(context->AdminQReady, 1);
            EXPECT_EQ(hw.tools_aq_nvm, 1);
            EXPECT_EQ(hw.tools_q_in_csr, 1);
            EXPECT_EQ(hw.recovery_mode, 0);
            EXPECT_EQ(hw.pf_id, c.function);
            EXPECT_EQ(hw.fw_build, hostsim::vexa::kFwBuild);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(hw.fw_version[i], hostsim::vexa::kFwVersion[i]) << i;
                EXPECT_EQ(hw.api_version[i], hostsim::vexa::kApiVersion[i]) << i;
            }
            EXPECT_EQ(hw.func_caps.common_cap.num_rxq, 64u);
            EXPECT_EQ(hw.func_caps.common_cap.rxq_first_id, 64u * c.function);
            EXPECT_EQ(hw.func_caps.common_cap.max_mtu, 9728u);
            EXPECT_EQ(context->ToolsQRefCount, 0) << "bring-up drops its own reference";
            EXPECT_EQ(context->RegistersThroughBaseDriver, flags == kUpdateFlagsForced ? 1 : 0);
            KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
            EXPECT_NE(adapter->Operations.InitializeAdminQ, nullptr);
            EXPECT_NE(adapter->Operations.SendAdminQCommand, nullptr);
            char text[KOR_VEXA_FW_VERSION_TEXT_SIZE] = {};
            EXPECT_EQ(_KorVexaGetFirmwareVersion(handle, text), KOR_SUCCESS);
            EXPECT_EQ(std::string(text).rfind("FW:", 0), 0u) << text;
            ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            EXPECT_EQ(OutstandingAllocations(), allocations_);
            const uint32_t owner = OwnerWord(location) >> 16;
            EXPECT_TRUE(owner == 0 || owner == 0xFFFF) << std::hex << owner;
            EXPECT_EQ(OutstandingAllocations(), allocations_);
        }
    }
}

// Firmware faults end the bring-up with the status the module names for them, and a failed
// bring-up leaves nothing allocated; a few busy answers are waited out.
TEST_F(VexaBringUp, FirmwareFaultsGiveTheirStatuses) {
    struct Case {
        const char* name;
        uint8_t function;
        std::map<std::string, int64_t> faults;
        uint32_t flags;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"busy a few times", 0, {{"fw_busy", 3}}, kUpdateFlags, KOR_SUCCESS},
        {"stays busy", 0, {{"fw_busy", 100000}}, kUpdateFlags, KOR_ADAPTER_INITIALIZATION_FAILED},
        {"version command fails",
         0,
         {{"fw_fail_opcode", 0x0001}, {"fw_fail_retval", 5}},
         kUpdateFlags,
         KOR_ADAPTER_INITIALIZATION_FAILED},
        {"never answers", 0, {{"fw_no_answer", 1}}, kUpdateFlags, KOR_ADAPTER_INITIALIZATION_FAILED},
        {"recovery, PF 0", 0, {{"fw_recovery", 1}}, kUpdateFlags, KOR_SUCCESS},
        {"recovery, PF 1", 1, {{"fw_recovery", 1}}, kUpdateFlags, 0xC86A205D},
        {"recovery, PF 1, forced base driver", 1, {{"fw_recovery", 0x31}}, kUpdateFlagsForced, 0xC86A205D},
    };
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0xA0;
    for (const Case& c : cases) {
        functions.push_back(VexaFunction(bus++, c.function, 0x1592, c.faults));
    }
    StartHost(functions);
    bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_DEVICE_LOCATION location = Location(bus++, c.function);
        const KOR_STATUS status = KorInitializeAdapter(location, nullptr, &handle, c.flags);
        EXPECT_EQ(status, c.expected) << std::hex << status;
        if (status == KOR_SUCCESS) {
            KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->Hw.recovery_mode, c.faults.count("fw_recovery") != 0 ? 1 : 0);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
}

// Another agent holding the mailbox keeps the bring-up out while its stamp is fresh; once it
// has been silent for more than 205 seconds its ownership is taken over.
TEST_F(VexaBringUp, StaleToolsQueueOwnerIsTakenOverAfterTheWindow) {
    StartHost({VexaFunction(0xAF, 0, 0x1592, {{"tools_owner", 1}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags),
              KOR_ADAPTER_INITIALIZATION_FAILED);
    EXPECT_EQ(OutstandingAllocations(), allocations_);
    KorDelayMilliseconds(200 * 1000);
    EXPECT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags),
              KOR_ADAPTER_INITIALIZATION_FAILED)
        << "205 seconds have not passed yet";
    KorDelayMilliseconds(10 * 1000);
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaGetContext(handle)->AdminQReady, 1);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(OutstandingAllocations(), allocations_);
}

// A firmware that never reports every unit loaded keeps the admin queue from starting; the
// blank flash leaves the bring-up without it, so the explicit start is what waits.
TEST_F(VexaBringUp, AdminQueueWaitsForReadyFirmwareThenGivesUp) {
    StartHost({VexaFunction(0xAF, 0, 0x1592, {{"fw_not_ready", 1}, {"blank_flash", 1}})});
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->AdminQReady, 0);
    EXPECT_EQ(context->BlankFlash, 1);
    const uint64_t before = KorGetTimeStamp();
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    ASSERT_NE(adapter->Operations.InitializeAdminQ, nullptr);
    EXPECT_EQ(adapter->Operations.InitializeAdminQ(handle, 32), 0xC86A0A00);
    EXPECT_GE(KorGetTimeStamp() - before, 9'900'000'000ull) << "a hundred reads 100 ms apart";
    EXPECT_EQ(context->AdminQReady, 0);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(OutstandingAllocations(), allocations_);
}

}  // namespace
