// The PHY side and the NVM configuration records of the 100-gigabit module: PHY-type
// reduction, the PHY topology address, and MDIO, NVM configuration, PHY-flash ownership, the
// SFP and interface types against a simulated adapter through the slots the PHY and NVM
// configuration installer fills.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kor_debug.h"
#include "model/function.h"
#include "model/vexa/vexa_identity.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "host_fixture.h"
#include "vexa_i.h"
#include "private/vexa_i_nvm_config.h"
#include "private/vexa_i_phy.h"
#include "diag/vexa_diag.h"
#include "private/vexa_i_internal.h"

namespace {

TEST(VexaPhyTypes, HighestPhyTypeOfTheMedia) {
    struct Case {
        uint64_t low, high, expectLow, expectHigh;
    };
    const Case cases[] = {
        {0x0000000000000F00ULL, 0x6, 0, 0x4},
        {0x8000000000000001ULL, 0, 0x8000000000000000ULL, 0},
        {0x30, 0, 0x20, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t low = c.low, high = c.high;
        _KorVexaKeepHighestPhyType(&low, &high);
        EXPECT_EQ(low, c.expectLow);
        EXPECT_EQ(high, c.expectHigh);
    }
}

TEST(VexaPhyTopology, AddressCarriesNodeAndPortValidFlag) {
    const KOR_VEXA_PHY_NODE node = {3, 2, 0x1234};
    uint8_t address[6];
    _KorVexaBuildPhyTopologyAddress(&node, 0x1592, address);
    const uint8_t expected[6] = {3, 1, 0x40, 2, 0x34, 0x12};
    EXPECT_EQ(memcmp(address, expected, 6), 0);
    _KorVexaBuildPhyTopologyAddress(&node, 0x579F, address);
    EXPECT_EQ(address[1], 0);
}

// Ownership slots of later work, stood in by counters: held counts and the access asked for.
int gFlashHeld = 0;
int gPhyHeld = 0;
uint32_t gFlashAccess = 99;
KOR_STATUS gPhyAnswer = KOR_SUCCESS;
KOR_STATUS TestAcquireFlash(KOR_ADAPTER_HANDLE, uint32_t access) {
    gFlashAccess = access;
    ++gFlashHeld;
    return KOR_SUCCESS;
}
KOR_STATUS TestReleaseFlash(KOR_ADAPTER_HANDLE) {
    --gFlashHeld;
    return KOR_SUCCESS;
}
KOR_STATUS TestAcquirePhy(KOR_ADAPTER_HANDLE) {
    if (gPhyAnswer == KOR_SUCCESS) {
        ++gPhyHeld;
    }
    return gPhyAnswer;
}
KOR_STATUS TestReleasePhy(KOR_ADAPTER_HANDLE) {
    --gPhyHeld;
    return KOR_SUCCESS;
}

// A virtual-time host with one 100-gigabit function opened with the update library's flags.
class VexaPhyNvmOnHost : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        hostsim::PciLocation location;
        location.bus = 0xB0;
        hostsim::FunctionDescription d =
            hostsim::vexa::makeFunctionDescription(location, 0x1592, "00:1e:6c:00:00:01", 2);
        d.driver = "vexan";
        d.interfaceName = "vmnic0";
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = std::vector<nlohmann::json>{hostsim::toJson(d)};
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        _KorRegisterModule(KOR_VEXA_MODULE_ID, _KorVexaGetModuleInterface());
        KOR_DEVICE_LOCATION where = {};
        where.Bus = 0xB0;
        ASSERT_EQ(KorInitializeAdapter(where, nullptr, &handle_, 0x68001020), KOR_SUCCESS);
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
        _KorVexaInstallPhyAndNvmConfigOperations(adapter);
        adapter->Operations.AcquireFlashOwnership = TestAcquireFlash;
        adapter->Operations.ReleaseFlashOwnership = TestReleaseFlash;
        adapter->Operations.AcquirePhyInterface = TestAcquirePhy;
        adapter->Operations.ReleasePhyInterface = TestReleasePhy;
        gFlashHeld = gPhyHeld = 0;
        gPhyAnswer = KOR_SUCCESS;
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
        SimulatedHostTest::TearDown();
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(VexaPhyNvmOnHost, MdioWriteThenReadRoundTripsPerDevice) {
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, 7, 0x0010, 0xBEEF), KOR_SUCCESS);
    ASSERT_EQ(KorWritePhyRegister16(handle_, 0x0010, 0x1111), KOR_SUCCESS);
    uint16_t value = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, 7, 0x0010, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xBEEF);
    ASSERT_EQ(KorReadPhyRegister16(handle_, 0x0010, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x1111);
    // Device addresses that do not fit the command's five bits are refused without a send,
    // also when their low byte would name a valid device.
    for (uint32_t device : {32u, 0x101u, 0x80000001u}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(_KorVexaReadPhyRegister16Ex(handle_, device, 0x10, &value), KOR_AQ_COMMAND_FAILED);
        EXPECT_EQ(_KorVexaWritePhyRegister16Ex(handle_, device, 0x10, 0x2222), KOR_AQ_COMMAND_FAILED);
        ASSERT_EQ(KorReadPhyRegister16(handle_, 0x0010, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x1111) << "device 1 kept its register";
    }
    EXPECT_EQ(_KorVexaReadPhyRegister16Ex(handle_, 1, 0x10, nullptr), KOR_INVALID_PARAMETER);
    // A refused PHY interface is returned and nothing stays held.
    gPhyAnswer = 0xC86A0A02;
    EXPECT_EQ(KorReadPhyRegister16(handle_, 0x10, &value), 0xC86A0A02u);
    EXPECT_EQ(gPhyHeld, 0);
    EXPECT_EQ(_KorVexaGetContext(handle_)->ToolsQRefCount, 0);
}

TEST_F(VexaPhyNvmOnHost, NvmConfigurationUnderFlashOwnership) {
    uint8_t buffer[16] = {};
    uint32_t count = 77;
    EXPECT_EQ(KorReadNvmFeatureConfig(handle_, 5, buffer, sizeof(buffer), &count), KOR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(gFlashAccess, 0u);
    EXPECT_EQ(gFlashHeld, 0);
    EXPECT_EQ(KorWriteNvmImmediateFields(handle_, buffer, sizeof(buffer), 1), KOR_SUCCESS);
    EXPECT_EQ(gFlashAccess, 1u);
    EXPECT_EQ(gFlashHeld, 0);
    EXPECT_EQ(_KorVexaWriteNvmConfig(handle_, nullptr, 4, 1, false), KOR_INVALID_PARAMETER);
    // A write while the caller already holds the flash is refused.
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle_);
    ASSERT_NE(context, nullptr);
    context->FlashOwnershipHeld = 1;
    EXPECT_EQ(_KorVexaWriteNvmConfig(handle_, buffer, sizeof(buffer), 1, true), KOR_INVALID_PARAMETER);
    context->FlashOwnershipHeld = 0;
}

TEST_F(VexaPhyNvmOnHost, PhyFlashOwnershipHoldsTheToolsQueueUntilReleased) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle_);
    ASSERT_NE(context, nullptr);
    const int32_t before = context->ToolsQRefCount;
    ASSERT_EQ(KorAcquirePhyFlashOwnership(handle_), KOR_SUCCESS);
    EXPECT_TRUE(_KorVexaIsPhyFlashOwned(handle_));
    EXPECT_EQ(context->ToolsQRefCount, before + 1);
    EXPECT_EQ(gFlashHeld, 1);
    EXPECT_EQ(gPhyHeld, 1);
    EXPECT_EQ(KorReleasePhyFlashOwnership(handle_), KOR_SUCCESS);
    EXPECT_FALSE(_KorVexaIsPhyFlashOwned(handle_));
    EXPECT_EQ(context->ToolsQRefCount, before);
    EXPECT_EQ(gFlashHeld + gPhyHeld, 0);
    // A refused PHY interface gives the flash and the tools queue back.
    gPhyAnswer = 0xC86A0A02;
    EXPECT_EQ(KorAcquirePhyFlashOwnership(handle_), 0xC86A0A02u);
    EXPECT_FALSE(_KorVexaIsPhyFlashOwned(handle_));
    EXPECT_EQ(gFlashHeld, 0);
    EXPECT_EQ(context->ToolsQRefCount, before);
}

// The SFP type follows the media type as the link refresh and the media's PHY capabilities
// give it, not a media type left in the port record from before.
TEST_F(VexaPhyNvmOnHost, SfpTypeFollowsTheRefreshedMediaType) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle_);
    ASSERT_NE(context, nullptr);
    vexa_port_info* pi = context->Hw.port_info;
    ASSERT_NE(pi, nullptr);
    const uint32_t media = _KorVexaGetMediaType(handle_);
    ASSERT_EQ(media, 6u) << "the simulated port has direct-attach media";
    pi->media_type = 0;  // stale: unknown
    EXPECT_EQ(_KorVexaGetSfpType(handle_), 0u);
    EXPECT_EQ(pi->media_type, 5u) << "refreshed";
    pi->media_type = 2;  // stale: fiber
    EXPECT_EQ(_KorVexaGetSfpType(handle_), 0u);
    EXPECT_EQ(_KorVexaGetContext(handle_)->ToolsQRefCount, 0);
}

// The interface type traces the whole link record, maps a single PHY-type bit to its code
// and registers the name; a failed link read gives code 0, registered as "Unknown".
TEST_F(VexaPhyNvmOnHost, InterfaceTypeTracesTheLinkAndRegistersItsName) {
    lumora_test::TempDir logDir;
    const std::string path = logDir.str() + "/trace.log";
    ASSERT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
    KorSetDebugPrintMask(KOR_VEXA_TRACE_ENTRY | KOR_VEXA_TRACE_ERROR);
    const uint32_t code = _KorVexaGetInterfaceType(handle_);
    KorSetDebugPrintMask(0);
    KorCloseDebugLogFile();
    EXPECT_EQ(code, 48u) << "PHY type low bit 51";
    ASSERT_NE(KorGetNameString(48), nullptr);
    EXPECT_STREQ(KorGetNameString(48), "CR4 100gb");
    const std::string log = lumora_test::readFile(path);
    for (const char* line : {"Current SC link status: .\n", "\tphy_type_low: 0x8000000000000\n",
                             "\tphy_type_high: 0x0\n\ttopo_media_conflict: 0x0\n\tmax_frame_size: 0x2600\n",
                             "\treq_speeds: 0x0 \n", "\tlse_ena: 0x1\n\tlink_info: 0x", "\tan_info: 0x1\n",
                             "\text_info: 0x0\n\tfec_info: 0x0\n\tpacing: 0x0 \n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }

    auto host = hostsim::Host::open(dir_);
    hostsim::PciLocation location;
    location.bus = 0xB0;
    host->function(location)->update([](hostsim::FunctionDescription& d) { d.faults["fw_fail_opcode"] = 0x0607; });
    EXPECT_EQ(_KorVexaGetInterfaceType(handle_), 0u);
    ASSERT_NE(KorGetNameString(0), nullptr);
    EXPECT_STREQ(KorGetNameString(0), "Unknown");
    host->function(location)->update([](hostsim::FunctionDescription& d) { d.faults.erase("fw_fail_opcode"); });
    EXPECT_EQ(_KorVexaGetContext(handle_)->ToolsQRefCount, 0) << "every path released the tools queue";
}

}  // namespace
