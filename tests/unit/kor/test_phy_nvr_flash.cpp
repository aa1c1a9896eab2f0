// The NVR-interface operations of an external PHY's flash against a register file standing in
// the PHY's MDIO registers, on a virtual-time host: the flash size table, the configuration word,
// taking and giving back the flash, and the PHY reset with its poll bound.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/virtual_clock.h"
#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_phy_nvr_flash.h"

namespace {

// The PHY's registers by device << 16 | register, every write in order, and registers whose
// write fails; register 0 of device 1 keeps its reset bit for `resetReads` reads.
struct FakePhy {
    std::map<uint32_t, uint16_t> registers;
    std::vector<std::pair<uint32_t, uint16_t>> writes;
    std::set<uint32_t> failingWrites;
    int resetReads = 0;
    bool keepProcessorReset = false;
};
FakePhy* g_phy = nullptr;

constexpr uint32_t Key(uint32_t device, uint32_t reg) { return device << 16 | reg; }
constexpr uint32_t Nvr(uint32_t reg) { return Key(KOR_NVR_MDIO_DEVICE, reg); }
constexpr KOR_STATUS kWriteFailure = 0xC86A0A02;

KOR_STATUS FakeRead(KOR_ADAPTER_HANDLE, uint32_t device, uint32_t reg, uint16_t* value) {
    const uint32_t key = Key(device, reg);
    *value = g_phy->registers[key];
    if (key == Key(1, 0) && g_phy->resetReads > 0) {
        --g_phy->resetReads;
        *value |= 0x8000;
    }
    return KOR_SUCCESS;
}

KOR_STATUS FakeWrite(KOR_ADAPTER_HANDLE, uint32_t device, uint32_t reg, uint16_t value) {
    const uint32_t key = Key(device, reg);
    if (g_phy->failingWrites.count(key) != 0) {
        return kWriteFailure;
    }
    g_phy->writes.emplace_back(key, value);
    // The processor reset ends at once unless the PHY is made to keep it.
    g_phy->registers[key] = key == Nvr(0) && !g_phy->keepProcessorReset ? (uint16_t)(value & 0x7FFF) : value;
    return KOR_SUCCESS;
}

class PhyNvrFlashTest : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        nlohmann::json description = hostsim::Host::preset("default");
        description["settings"]["time_mode"] = "virtual";
        description["functions"] = nlohmann::json::array();
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        g_phy = &phy;
        KOR_DEVICE_LOCATION location = {};
        location.Bus = 9;
        ASSERT_EQ(_KorAllocateAdapter(location, &adapter), KOR_SUCCESS);
        adapter->ValidStamp = _KorGetAdapterStamp(adapter);
        adapter->Operations.ReadPhyRegister16Ex = FakeRead;
        adapter->Operations.WritePhyRegister16Ex = FakeWrite;
        handle = adapter;
    }
    void TearDown() override {
        if (adapter != nullptr) {
            _KorFreeAdapter(adapter);
        }
        g_phy = nullptr;
        SimulatedHostTest::TearDown();
    }
    std::vector<uint16_t> WritesTo(uint32_t key) const {
        std::vector<uint16_t> values;
        for (const auto& [k, v] : phy.writes) {
            if (k == key) {
                values.push_back(v);
            }
        }
        return values;
    }
    // The host's clock (real time plus the virtual waits) for lower bounds on a wait; the
    // virtual waits alone, exactly what the code asked for, for upper bounds.
    // The host clock's own milliseconds (its stamps are nanoseconds): the product's calibration
    // of stamps a millisecond also counts the real time its 10 ms wait took, which under load
    // would make 30 ms of waits read as 29.
    static uint64_t Milliseconds() { return KorGetTimeStamp() / 1000000; }
    uint64_t VirtualMilliseconds() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000; }

    FakePhy phy;
    KorAdapter* adapter = nullptr;
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST(PhyNvrFlashSize, ComesFromTheMakerAndTheCapacityOrDensityCode) {
    struct Case {
        uint8_t maker, type, capacity;
        uint32_t size;
    };
    const Case cases[] = {
        {0xEF, 0x40, 0x18, 0x1000000},  {0xEF, 0x40, 0x13, 0x80000}, {0x20, 0xBA, 0x19, 0x2000000},
        {0x20, 0xBA, 0x12, 0},          {0x20, 0xBA, 0x1A, 0},       {0xEF, 0x40, 0x20, 0x4000000},
        {0xEF, 0x40, 0x22, 0x10000000}, {0xEF, 0x40, 0x23, 0},       {0xC2, 0x20, 0x1A, 0x4000000},
        {0xC2, 0x20, 0x1C, 0x10000000}, {0xC2, 0x20, 0x20, 0},       {0xC2, 0x25, 0x39, 0x2000000},
        {0xC2, 0x25, 0x3B, 0x8000000},  {0xC2, 0x25, 0x3C, 0},       {0x20, 0xBA, 0xFF, 0x200000},
        {0xC2, 0x20, 0xFF, 0x200000},   {0x1F, 0x24, 0x00, 0x80000}, {0x1F, 0x23, 0x55, 0x40000},
        {0x1F, 0x46, 0x00, 0x200000},   {0x1F, 0x27, 0x00, 0},       {0x1F, 0x22, 0x00, 0},
        {0xBF, 0x25, 0x18, 0},          {0xFF, 0xFF, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.maker << " " << (int)c.type << " " << (int)c.capacity);
        EXPECT_EQ(_KorNvrFlashSizeFromId(c.maker, c.type, c.capacity), c.size);
    }
}

TEST_F(PhyNvrFlashTest, TheConfigurationKeepsTheOtherBitsOfTheRegister) {
    phy.registers[Nvr(KOR_NVR_REG_CONFIG)] = 0xFFFF;
    ASSERT_EQ(_KorNvrChangePhyNvrConfig(handle, 4, 1, 3), KOR_SUCCESS);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_CONFIG)], 0xFC9F);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_PROVISIONING2)], 0x0100);
    ASSERT_EQ(_KorNvrChangePhyNvrConfig(handle, 0, 0, 0), KOR_SUCCESS);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_CONFIG)], 0xF88C);
    ASSERT_EQ(_KorNvrSetPhyFlashOffset(handle, 0x00123456), KOR_SUCCESS);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_OFFSET_HIGH)], 0x0012);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_OFFSET_LOW)], 0x3456);
}

TEST_F(PhyNvrFlashTest, TakingTheFlashStopsTheProcessorAndGivingItBackRestartsIt) {
    phy.registers[Nvr(KOR_NVR_REG_GLOBAL_CONTROL2)] = 0x1000;
    phy.keepProcessorReset = true;
    const uint64_t before = Milliseconds();
    ASSERT_EQ(_KorNvrAcquirePhyFlash(handle), KOR_SUCCESS);
    EXPECT_GE(Milliseconds() - before, 100u);
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_PROVISIONING3)), std::vector<uint16_t>({3}));
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_CONTROL)], KOR_NVR_TOOL_HOLDS);
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_GLOBAL_CONTROL2)], 0x1041);
    // The global reset is held while the processor is reset, and let go afterwards.
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_GLOBAL_RESET)), std::vector<uint16_t>({0x4000, 0x0000}));
    // The processor's reset bit stayed set, so it was cleared by hand.
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_STANDARD_CONTROL)), std::vector<uint16_t>({0x8000, 0x0000}));
    EXPECT_EQ(phy.registers[Nvr(KOR_NVR_REG_PROVISIONING2)], 0x01FF);

    phy.writes.clear();
    ASSERT_EQ(_KorNvrReleasePhyFlash(handle), KOR_SUCCESS);
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_GLOBAL_CONTROL2)), std::vector<uint16_t>({0x1041, 0x9041, 0x1040, 0x1000}));
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_CONTROL)), std::vector<uint16_t>({KOR_NVR_TOOL_HOLDS}));
    EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_PROVISIONING3)), std::vector<uint16_t>({0}));
}

TEST_F(PhyNvrFlashTest, AFailedStepOfTheAcquisitionEndsItWithItsStatus) {
    const uint32_t steps[] = {Nvr(KOR_NVR_REG_PROVISIONING3),    Nvr(KOR_NVR_REG_CONTROL),
                              Nvr(KOR_NVR_REG_GLOBAL_CONTROL2),  Nvr(KOR_NVR_REG_GLOBAL_RESET),
                              Nvr(KOR_NVR_REG_STANDARD_CONTROL), Nvr(KOR_NVR_REG_PROVISIONING2)};
    for (uint32_t step : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << step);
        phy = FakePhy{};
        phy.failingWrites.insert(step);
        EXPECT_EQ(_KorNvrAcquirePhyFlash(handle), kWriteFailure);
        EXPECT_NE(phy.registers[Nvr(KOR_NVR_REG_PROVISIONING2)], 0x01FF);
    }
}

TEST_F(PhyNvrFlashTest, AFailedStepOfTheReleaseEndsItWithItsStatus) {
    phy.registers[Nvr(KOR_NVR_REG_GLOBAL_CONTROL2)] = 0x0041;
    phy.failingWrites.insert(Nvr(KOR_NVR_REG_GLOBAL_CONTROL2));
    EXPECT_EQ(_KorNvrReleasePhyFlash(handle), kWriteFailure);
    EXPECT_TRUE(phy.writes.empty());
    phy = FakePhy{};
    phy.failingWrites.insert(Nvr(KOR_NVR_REG_CONTROL));
    EXPECT_EQ(_KorNvrReleasePhyFlash(handle), kWriteFailure);
    EXPECT_TRUE(WritesTo(Nvr(KOR_NVR_REG_PROVISIONING3)).empty());
}

TEST_F(PhyNvrFlashTest, ThePhyResetPollsThePmaControlUpToItsBound) {
    struct Case {
        int resetReads;
        KOR_STATUS status;
        uint64_t waitsMs;
    };
    const Case cases[] = {
        {0, KOR_SUCCESS, 250 + 500},
        {14, KOR_SUCCESS, 250 + 14 * 100 + 500},
        {15, KOR_TIMEOUT_ERROR, 250 + 15 * 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resetReads);
        phy = FakePhy{};
        phy.registers[Nvr(KOR_NVR_REG_PROVISIONING3)] = 0x0006;
        phy.resetReads = c.resetReads;
        const uint64_t before = Milliseconds();
        const uint64_t virtualBefore = VirtualMilliseconds();
        EXPECT_EQ(_KorNvrResetPhy(handle), c.status);
        // The waits of the sequence, within less than one poll's delay.
        EXPECT_GE(Milliseconds() - before + 20, c.waitsMs);
        EXPECT_LT(VirtualMilliseconds() - virtualBefore, c.waitsMs + 100);
        EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_PROVISIONING3)), std::vector<uint16_t>({0x0005, 0x0004}));
        EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_GLOBAL_CONTROL2)), std::vector<uint16_t>({0x8000}));
        EXPECT_EQ(WritesTo(Nvr(KOR_NVR_REG_STANDARD_CONTROL)), std::vector<uint16_t>({0x8000}));
    }
    phy = FakePhy{};
    phy.failingWrites.insert(Nvr(KOR_NVR_REG_GLOBAL_CONTROL2));
    EXPECT_EQ(_KorNvrResetPhy(handle), kWriteFailure);
    EXPECT_TRUE(WritesTo(Nvr(KOR_NVR_REG_STANDARD_CONTROL)).empty());
}

}  // namespace

namespace {

// A PHY whose NVR never takes a command: the control register keeps the execute bit it was
// written with. Each poll that carries no count of its own ends at its bound with 0xC86A0004.
TEST_F(PhyNvrFlashTest, PollsOfACommandThatNeverEndsAreBounded) {
    adapter->PhyFlashInfo.OwnershipHeld = 1;
    struct Case {
        const char* Name;
        KOR_STATUS (*Run)(KOR_ADAPTER_HANDLE);
    };
    const Case cases[] = {
        {"flash status read",
         [](KOR_ADAPTER_HANDLE h) {
             uint16_t status = 0;
             return _KorNvrGetPhyFlashControl(h, &status);
         }},
        {"byte read",
         [](KOR_ADAPTER_HANDLE h) {
             uint8_t value = 0;
             return _KorNvrReadPhyFlash8(h, 0x10, &value);
         }},
        {"chip erase command", [](KOR_ADAPTER_HANDLE h) { return _KorNvrErasePhyFlashWithoutPreparing(h); }},
    };
    for (const Case& c : cases) {
        const uint64_t before = Milliseconds();
        EXPECT_EQ(c.Run(handle), KOR_TIMEOUT_ERROR) << c.Name;
        EXPECT_GE(Milliseconds() - before, 30u) << c.Name;  // 3000 polls 10 us apart
    }
}

}  // namespace
