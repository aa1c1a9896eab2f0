// Bring-up, register access and release of gigabit functions on a simulated host, in both
// driver modes: the generations built, the register bounds, the all-ones STATUS, the
// I/O-port window, and the allocation and knob sweeps over a bring-up and its release.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "fault_sweep.h"
#include "private/tremix_i_internal.h"
#include "support.h"
#include "sweep_extent.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

struct OpenCase {
    const char* name;
    bool toolDriver;
    uint16_t deviceId;
    uint32_t flags;
    KOR_MAC_TYPE mac;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class TremixOpen : public TremixHost, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(TremixOpen, OpensReachesTheRegistersAndGivesEverythingBack) {
    const OpenCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.toolDriver, {TremixFunction(kBus, c.deviceId)}));
    const int64_t before = OutstandingAllocations();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(c.flags, &handle), KOR_SUCCESS);
    EXPECT_EQ(KorGetMacType(handle), c.mac);
    ASSERT_NE(Context(handle), nullptr);
    EXPECT_EQ(Context(handle)->Hw.mac.type != 0, true);
    EXPECT_EQ(KorGetModuleId(handle), KOR_TREMIX_MODULE_ID);
    uint32_t status = 0;
    ASSERT_EQ(KorReadMacRegister32(handle, 0x8, &status), KOR_SUCCESS);
    EXPECT_NE(status, 0xFFFFFFFFu);
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(handle, mac), KOR_SUCCESS);
    const uint8_t expected[6] = {0x02, 0x00, kBus, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(mac, expected, 6), 0) << std::hex << (int)mac[0] << ":" << (int)mac[1] << ":" << (int)mac[2];
    EXPECT_EQ(memcmp(Context(handle)->Hw.mac.perm_addr, expected, 6), 0);
    const uint32_t queues = Context(handle)->TxQueueCount;
    EXPECT_GE(queues, 1u);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    open_.clear();
    EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
    EXPECT_EQ(OutstandingAllocations(), before);
}

const OpenCase kOpens[] = {
    {"GqaiBaseDriver", false, 0x1521, 0, KOR_MAC_TYPE_GEMLO_GQAI},
    {"GqaiBaseDriverNvm", false, 0x1521, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAI},
    {"GqaiToolDriverNvm", true, 0x1521, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAI},
    {"GqaiToolDriverTraffic", true, 0x1521, KOR_INIT_FLAG_TX_RX, KOR_MAC_TYPE_GEMLO_GQAI},
    {"GqcBaseDriverNvm", false, 0x1000, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQC},
    {"GqcToolDriver", true, 0x1000, 0, KOR_MAC_TYPE_GEMLO_GQC},
    {"GqabFlashBaseDriverNvm", false, 0x1533, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAB},
    {"GqabFlashToolDriverNvm", true, 0x1533, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAB},
    {"GqabInvmToolDriverTraffic", true, 0x157B, KOR_INIT_FLAG_TX_RX, KOR_MAC_TYPE_GEMLO_GQAB},
    {"GqacBaseDriverNvm", false, 0x1532, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAC},
    {"GqagBaseDriverNvm", false, 0x15F2, kNvmFlags, KOR_MAC_TYPE_GEMLO_GQAG},
    {"GqagToolDriverTraffic", true, 0x15F2, KOR_INIT_FLAG_TX_RX, KOR_MAC_TYPE_GEMLO_GQAG},
};

INSTANTIATE_TEST_SUITE_P(Cases, TremixOpen, ::testing::ValuesIn(kOpens),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

class TremixBringUp : public TremixHost, public ::testing::WithParamInterface<bool> {};

TEST_P(TremixBringUp, StatusReadingAllOnesFailsWithTheRegisterStatusAndLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), {TremixFunction(kBus, 0x1521, {{"status_all_ones", 1}})}));
    const int64_t before = OutstandingAllocations();
    KOR_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(kNvmFlags, &handle), KOR_REGISTER_ACCESS_FAILED);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
    EXPECT_EQ(OutstandingAllocations(), before) << "the context and the queue records are given back once";
    // The device answers again: the same function opens, so nothing of the first try is held.
    SetFault("status_all_ones", 0);
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    EXPECT_NE(Adapter(handle)->RegisterBase, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, TremixBringUp, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "ToolDriver" : "BaseDriver");
});

TEST_F(TremixHost, AnIdOutsideTheFamilysListsStaysNotSupported) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1F42)}));
    const int64_t before = OutstandingAllocations();
    EXPECT_FALSE(_KorTremixGetModuleInterface()->IsDevice(Location()));
    KOR_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(0, &handle), KOR_WRONG_MODULE_FOR_DEVICE);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(OutstandingAllocations(), before);
}

TEST_F(TremixHost, ReleaseUnmapsTheRegisterSetAndTheContext) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    ASSERT_NE(adapter->RegisterBase, 0u);
    // The module's release alone, before the access layer frees the record.
    ASSERT_EQ(adapter->Operations.ReleaseAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(adapter->RegisterBase, 0u);
    EXPECT_EQ(adapter->ModuleContext, nullptr);
    EXPECT_EQ(adapter->Operations.ReleaseAdapter(handle), KOR_INVALID_PARAMETER) << "a second release finds no context";
}

TEST_F(TremixHost, RegisterOffsetsOutsideTheSetAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521), TremixFunction(0x19, 0x1000)}));
    KOR_ADAPTER_HANDLE gqai = nullptr;
    KOR_ADAPTER_HANDLE gqc = nullptr;
    ASSERT_EQ(Open(0, &gqai), KOR_SUCCESS);
    ASSERT_EQ(Open(0, &gqc, Location(0x19)), KOR_SUCCESS);
    uint32_t value = 0;
    struct Case {
        KOR_ADAPTER_HANDLE handle;
        uint32_t offset;
        bool refused;
    };
    // 0x1FFFF is inside the set (the OS layer may still refuse a dword running past its end).
    const Case cases[] = {
        {gqai, 0x1FFFC, false}, {gqai, 0x1FFFF, false}, {gqai, 0x20000, true}, {gqai, 0x5800, false},
        {gqc, 0x5800, true},    {gqc, 0xFFFC, true},    {gqc, 0x10000, false}, {gqc, 0x57FC, false},
    };
    for (const Case& c : cases) {
        const KOR_STATUS read = _KorTremixReadMacRegister32(c.handle, c.offset, &value);
        const KOR_STATUS write = _KorTremixWriteMacRegister32(c.handle, c.offset, 0);
        EXPECT_EQ(read == KOR_INVALID_MAC_REGISTER, c.refused) << std::hex << c.offset << " " << read;
        EXPECT_EQ(write == KOR_INVALID_MAC_REGISTER, c.refused) << std::hex << c.offset << " " << write;
        if (!c.refused && (c.offset & 3) == 0) {
            EXPECT_EQ(read, KOR_SUCCESS) << std::hex << c.offset;
        }
    }
    EXPECT_EQ(_KorTremixReadMacRegister32(gqai, 0x8, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTremixReadMacRegister32(nullptr, 0x8, &value), KOR_INVALID_ADAPTER_HANDLE);
    // The oldest layout: the receive-address register the shared code names 0x5400 is gqc's 0x40.
    uint32_t translated = 0;
    uint32_t direct = 0;
    ASSERT_EQ(_KorTremixReadMacRegister32(gqc, 0x5400, &translated), KOR_SUCCESS);
    ASSERT_TRUE(host().function(*hostsim::PciLocation::parse("0000:19:00.0"))->readRegister(0x40, &direct));
    EXPECT_EQ(translated, direct);
    EXPECT_EQ(translated, 0x00190002u) << "the port's MAC address, low four bytes";
}

TEST_F(TremixHost, PortIoWindowRefusesBeforeTouchingAPort) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    uint32_t value = 0xABCD;
    Context(handle)->IoPortBase = 0;
    EXPECT_EQ(_KorTremixReadRegisterPortIo(handle, 0x8, &value), KOR_IO_FAILURE);
    EXPECT_EQ(_KorTremixWriteRegisterPortIo(handle, 0x8, 1), KOR_IO_FAILURE);
    EXPECT_EQ(value, 0xABCDu);
    Context(handle)->IoPortBase = 0xE000;
    EXPECT_EQ(_KorTremixReadRegisterPortIo(handle, 0x20000, &value), KOR_INVALID_MAC_REGISTER);
    EXPECT_EQ(_KorTremixWriteRegisterPortIo(handle, 0x20000, 1), KOR_INVALID_MAC_REGISTER);
    EXPECT_EQ(_KorTremixReadRegisterPortIo(handle, 0x8, nullptr), KOR_INVALID_PARAMETER);
    // This platform's port I/O reads 0.
    EXPECT_EQ(_KorTremixReadRegisterPortIo(handle, 0x1FFFF, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(_KorTremixReadRegisterPortIo(nullptr, 0x8, &value), KOR_INVALID_ADAPTER_HANDLE);
}

// Bring-up starts the link from the module's default settings, on the adapter record and in
// the shared code's record alike: auto-negotiation on, no flow control, copper advertising
// 10/100 half and full and 1000 full (gqag also 2500, which the shared code takes as 0xAF), the
// forced speed and the loopback left unset. An adapter reset puts the record's back after a
// change (the start that follows the reset is the shared code's to set up).
struct LinkDefaultsCase {
    const char* name;
    uint16_t deviceId;
    uint32_t advertised;        // in the adapter record
    uint16_t sharedAdvertised;  // in the shared code's record
};

void PrintTo(const LinkDefaultsCase& c, std::ostream* out) { *out << c.name; }

class TremixLinkDefaults : public TremixHost, public ::testing::WithParamInterface<LinkDefaultsCase> {};

TEST_P(TremixLinkDefaults, BringUpAndResetStartFromTheModulesLinkSettings) {
    const LinkDefaultsCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    auto expectDefaults = [&](const char* when, bool sharedToo) {
        SCOPED_TRACE(when);
        KOR_LINK_SETTINGS settings = {};
        ASSERT_EQ(KorGetLinkSettings(handle, &settings), KOR_SUCCESS);
        EXPECT_EQ(settings.Size, sizeof(KOR_LINK_SETTINGS));
        EXPECT_EQ(settings.Word1, 1u) << "auto-negotiation";
        EXPECT_EQ(settings.Word2, c.advertised);
        EXPECT_EQ(settings.Word3, 0u) << "flow control";
        EXPECT_EQ(settings.Word4, 0xFFFFFFFFu) << "forced speed";
        EXPECT_EQ(settings.Half5, 0xFFFFu) << "loopback";
        EXPECT_EQ(settings.Word7, 0u) << "wait for auto-negotiation";
        if (sharedToo) {
            EXPECT_EQ(Context(handle)->Hw.mac.autoneg, 1u);
            EXPECT_EQ(Context(handle)->Hw.phy.autoneg_advertised, c.sharedAdvertised);
            EXPECT_EQ(Context(handle)->Hw.fc.requested_mode, 0u);
        }
    };
    expectDefaults("after bring-up", true);
    Adapter(handle)->LinkSettings.Word1 = 0;
    Adapter(handle)->LinkSettings.Word2 = 0x8;
    ASSERT_EQ(KorResetAdapter(handle), KOR_SUCCESS);
    expectDefaults("after a reset", false);
}

const LinkDefaultsCase kLinkDefaults[] = {
    {"Gqai", 0x1521, 0x2F, 0x2F},
    {"Gqag", 0x15F2, 0x42F, 0xAF},
};

INSTANTIATE_TEST_SUITE_P(Copper, TremixLinkDefaults, ::testing::ValuesIn(kLinkDefaults),
                         [](const ::testing::TestParamInfo<LinkDefaultsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TremixHost, CallbacksOfTheIdentityTable) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521), TremixFunction(0x19, 0x1000)}));
    KOR_ADAPTER_HANDLE gqai = nullptr;
    KOR_ADAPTER_HANDLE gqc = nullptr;
    ASSERT_EQ(Open(0, &gqai), KOR_SUCCESS);
    ASSERT_EQ(Open(0, &gqc, Location(0x19)), KOR_SUCCESS);
    EXPECT_EQ(KorGetMsixTableSize(gqai), KOR_TREMIX_MSIX_WINDOW_SIZE);
    EXPECT_EQ(KorGetMsixTableSize(gqc), 0u);
    EXPECT_EQ(KorGetIpSecSaTableSize(gqai), 256u);
    EXPECT_EQ(KorGetIpSecSaTableSize(gqc), 0u);
    uint32_t location = 7;
    EXPECT_EQ(KorGetMsixTableLocation(gqai, &location), KOR_SUCCESS);
    EXPECT_EQ(location, 0x01FFFFFFu);
    EXPECT_EQ(KorGetMaxFilterCount(gqai, 1), 8u);
    EXPECT_EQ(KorGetMaxFilterCount(gqai, 2), 0u);
    EXPECT_EQ(KorGetMaxFilterCount(gqc, 0), 0u) << "gqc has no filter-count slot";
    uint32_t offloads = 0;
    EXPECT_EQ(KorInitOffloadCapabilities(gqai, &offloads), KOR_SUCCESS);
    EXPECT_EQ(offloads, 0x0D652055u);
    EXPECT_EQ(KorInitOffloadCapabilities(gqc, &offloads), KOR_NOT_IMPLEMENTED);
    const uint32_t phy = Context(gqai)->Hw.phy.addr;
    EXPECT_EQ(KorSetPhyAddress(gqai, 32), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Context(gqai)->Hw.phy.addr, phy);
    EXPECT_EQ(KorSetPhyAddress(gqai, 31), KOR_SUCCESS);
    EXPECT_EQ(Context(gqai)->Hw.phy.addr, 31u);
    // The slot answers the platform limit; the access layer answers the stored word.
    uint32_t limit = 0;
    EXPECT_EQ(_KorTremixGetMaxFrameSize(gqai, &limit), KOR_SUCCESS);
    EXPECT_EQ(limit, 16367u);
    uint32_t stored = 0;
    EXPECT_EQ(KorGetMaxFrameSize(gqai, &stored), KOR_SUCCESS);
    EXPECT_EQ(stored, 9216u);
    const uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(KorSetMacAddress(gqc, 8, address), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSetMacAddress(gqai, 24, address), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSetMacAddress(gqai, 23, address), KOR_SUCCESS);
}

std::vector<std::pair<uint32_t, uint32_t>> gWrites;

KOR_STATUS _RecordWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    gWrites.emplace_back(offset, value);
    return KOR_SUCCESS;
}

TEST_F(TremixHost, InterruptsOffWriteTheMasksOfTheType) {
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    const KOR_MAC_TYPE own = adapter->MacType;
    const auto ownWrite = adapter->Operations.WriteMacRegister32;
    adapter->Operations.WriteMacRegister32 = _RecordWrite;
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        KOR_MAC_TYPE mac;
        uint32_t on;
        Writes expected;
    };
    const Case cases[] = {
        {1, 0, {{0xD8, 0xFFFFFFF7}}},
        {20, 0, {{0xD8, 0xFFFFFFFF}}},
        {31, 0, {{0xD8, 0xFFFFFFFF}, {0x5B68, 0x1F}}},
        {63, 0, {{0xD8, 0xFFFFFFFF}, {0x1528, 0xFFFFFFFF}, {0x5B68, 0x3FF}}},
        {67, 0, {{0xD8, 0xFFFFFFFF}, {0x1528, 0xFFFFFFFF}, {0x5B68, 0x01FFFFFF}}},
        {1, 1, {{0xD0, 0xFFFFFFFF}}},
    };
    for (const Case& c : cases) {
        adapter->MacType = c.mac;
        gWrites.clear();
        EXPECT_EQ(_KorTremixConfigureInterrupts(handle, c.on), KOR_SUCCESS);
        EXPECT_EQ(gWrites, c.expected) << c.mac << (c.on ? " on" : " off");
    }
    adapter->MacType = own;
    adapter->Operations.WriteMacRegister32 = ownWrite;
}

#if defined(KOR_TRACK_ALLOCATIONS)

struct SweepCase {
    const char* name;
    bool toolDriver;
    uint32_t flags;
    bool persistent;
    bool inSample;  // run by the test run; the others with LUMORA_TREMIX_BRINGUP_SWEEP=all
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

class TremixAllocationSweep : public TremixHost, public ::testing::WithParamInterface<SweepCase> {
protected:
    KOR_STATUS BringUpAndRelease(uint32_t flags) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        const KOR_STATUS status = KorInitializeAdapter(Location(), nullptr, &handle, flags);
        if (status == KOR_SUCCESS) {
            EXPECT_NE(_KorTremixGetContext(handle), nullptr);
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(_KorGetOpenAdapterCount(), 0u);
        return status;
    }
};

TEST_P(TremixAllocationSweep, EveryFailedAllocationLeavesNothingBehind) {
    const SweepCase& c = GetParam();
    if (!c.inSample && !lumora_test::WholeSweepAsked("LUMORA_TREMIX_BRINGUP_SWEEP")) {
        GTEST_SKIP()
            << "outside the test run's sample: LUMORA_TREMIX_BRINGUP_SWEEP=all (bench/fault_sweeps.sh) runs it";
    }
    lumora_test::AllocationFault fault(c.persistent);
    lumora_test::SweepScenario s;
    s.prepare = [this, c] { ASSERT_NO_FATAL_FAILURE(Start(c.toolDriver, {TremixFunction(kBus, 0x1521)})); };
    s.run = [this, c] { return BringUpAndRelease(c.flags); };
    s.finish = [this] { Finish(); };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
    EXPECT_GT(report.chances, 0u);
}

// The sample is the base driver's NVM open (packet traffic is refused without the tool
// driver); the whole sweep adds it from then on and the tool driver's road with packet
// traffic, the offload tables included (about four seconds more under the sanitizers).
const SweepCase kSweeps[] = {
    {"BaseDriverNvmOnce", false, kNvmFlags, false, true},
    {"BaseDriverNvmFromThenOn", false, kNvmFlags, true, false},
    {"ToolDriverTrafficOnce", true, KOR_INIT_FLAG_TX_RX, false, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, TremixAllocationSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace
