// The 40-gigabit RSS, offload switches and UDP tunnels on the simulated adapter: the key and
// lookup table by registers (MAC type 0x50001) or by admin command (0x50003), the hash enables,
// the offload mode's added and removed bits, and the tunnel filters with their error answers.
#include <gtest/gtest.h>

#include <cstring>

#include "private/selk_i_txrx.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kRegRssKey = 0x244800;
constexpr uint32_t kRegRssLut = 0x240000;
constexpr uint32_t kRegHashEnable0 = 0x245900;
constexpr uint32_t kRegHashEnable1 = 0x245980;
constexpr uint32_t kRegFilterControl = 0x1C0AC0;
constexpr uint32_t kRegTimeSyncTx = 0x1E4200;
constexpr uint32_t kRegTimeSyncRx = 0x85020;
constexpr uint32_t kOffloadTimeSync = 0x10000;
constexpr uint32_t kOffloadRss = 0x1000000;
constexpr uint8_t kKeyStart[4] = {0x6D, 0x5A, 0x56, 0xDA};

class SelkOffloads : public SelkHost {
protected:
    KOR_ADAPTER_HANDLE StartWith(uint16_t deviceId) {
        StartToolDriverHost({SelkFunction(kBus, 0, deviceId)});
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(KOR_INIT_FLAG_TX_RX | kNvmFlags, &handle), KOR_SUCCESS);
        if (handle != nullptr) {
            EXPECT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        }
        return handle;
    }
    hostsim::selk::DataPath& Path() {
        return dynamic_cast<hostsim::selk::SelkModel&>(
                   host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
            .dataPath();
    }
    static KOR_STATUS Rss(KOR_ADAPTER_HANDLE handle, uint8_t on) { return KorSetupRss(handle, &on); }
};

struct TableCase {
    const char* name;
    uint32_t tableSize;
    bool largeTable;
};
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class SelkRssTables : public SelkOffloads, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SelkRssTables, RegistersTakeTheKeyTheTableAndTheHashEnables) {
    const TableCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = StartWith(0x1572);
    ASSERT_NE(handle, nullptr);
    Context(handle)->Hw.func_caps.rss_table_size = c.tableSize;
    ASSERT_EQ(Rss(handle, 1), KOR_SUCCESS);
    uint8_t key[4];
    const uint32_t first = DeviceRegister(kRegRssKey);
    memcpy(key, &first, sizeof(key));
    EXPECT_EQ(memcmp(key, kKeyStart, sizeof(key)), 0);
    EXPECT_EQ(DeviceRegister(kRegRssKey + 0x80 * 12), 0u) << "the key's last 12 bytes are zero";
    EXPECT_EQ((DeviceRegister(kRegFilterControl) >> 16) & 1, c.largeTable ? 1u : 0u);
    const uint32_t registers = c.tableSize / 4 < 0x80 ? c.tableSize / 4 : 0x80;
    for (uint32_t n = 0; n < registers; ++n) {
        ASSERT_EQ(DeviceRegister(kRegRssLut + 0x80 * n),
                  (4 * n & 7) | ((4 * n + 1) & 7) << 8 | ((4 * n + 2) & 7) << 16 | ((4 * n + 3) & 7) << 24)
            << n;
    }
    if (registers < 0x80) {
        EXPECT_EQ(DeviceRegister(kRegRssLut + 0x80 * registers), 0u) << "no entry past the table";
    }
    for (uint32_t entry : {0u, 5u, 13u, c.tableSize - 1}) {
        EXPECT_EQ(KorGetRssRedirectionEntry(handle, entry), entry & 7) << entry;
    }
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0x80000000u);
    EXPECT_EQ(DeviceRegister(kRegHashEnable1), 0x7A1Eu);
    EXPECT_EQ(Context(handle)->RxControl[0].Ring, nullptr) << "receive queue 0 gave its resources back";
    ASSERT_EQ(Rss(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0u);
    EXPECT_EQ(DeviceRegister(kRegHashEnable1), 0u);
}

const TableCase kTables[] = {{"Table64", 64, false}, {"Table128", 128, false}, {"Table512", 512, true}};
INSTANTIATE_TEST_SUITE_P(Sizes, SelkRssTables, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// MAC type 0x50003 sends the key and the table to the firmware instead of writing registers.
TEST_F(SelkOffloads, TheSecondMacTypeSendsKeyAndTableByCommand) {
    KOR_ADAPTER_HANDLE handle = StartWith(0x37D0);
    ASSERT_NE(handle, nullptr);
    const uint32_t size = Context(handle)->Hw.func_caps.rss_table_size;
    ASSERT_EQ(Rss(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(Path().rssKey().size(), 52u);
    EXPECT_EQ(memcmp(Path().rssKey().data(), kKeyStart, sizeof(kKeyStart)), 0);
    ASSERT_EQ(Path().rssTable().size(), size);
    for (uint32_t i = 0; i < size; ++i) {
        ASSERT_EQ(Path().rssTable()[i], i & 7) << i;
    }
    EXPECT_EQ(DeviceRegister(kRegRssKey), 0u) << "no key register written";
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0x80000000u);
}

// Without the RSS capability both RSS operations answer Not Implemented.
TEST_F(SelkOffloads, WithoutTheCapabilityRssAnswersNotImplemented) {
    KOR_ADAPTER_HANDLE handle = StartWith(0x1572);
    ASSERT_NE(handle, nullptr);
    Context(handle)->Hw.func_caps.rss = false;
    uint32_t queues = 0;
    uint32_t size = 0;
    EXPECT_EQ(KorGetRssHwSpecs(handle, &queues, &size), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(Rss(handle, 1), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0u);
    Context(handle)->Hw.func_caps.rss = true;
    EXPECT_EQ(KorGetRssHwSpecs(handle, &queues, &size), KOR_SUCCESS);
    EXPECT_EQ(queues, 8u);
    EXPECT_EQ(size, Context(handle)->Hw.func_caps.rss_table_size);
}

// The offload mode switches what it adds and removes: RSS and time sync on, then off; the same
// mode again changes nothing.
TEST_F(SelkOffloads, OffloadModeSwitchesTheAddedAndRemovedBits) {
    KOR_ADAPTER_HANDLE handle = StartWith(0x1572);
    ASSERT_NE(handle, nullptr);
    uint32_t capabilities = 0;
    ASSERT_EQ(KorInitOffloadCapabilities(handle, &capabilities), KOR_SUCCESS);
    EXPECT_EQ(KorGetAdapterCapabilities(handle), 0x9E120DDu);
    ASSERT_EQ(KorSetOffloadMode(handle, kOffloadRss | kOffloadTimeSync), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0x80000000u);
    EXPECT_NE(DeviceRegister(kRegTimeSyncTx) & 0x80000000u, 0u);
    EXPECT_NE(DeviceRegister(kRegTimeSyncRx) & 0x80000000u, 0u);
    SetDeviceRegister(kRegHashEnable1, 0x1234);
    ASSERT_EQ(KorSetOffloadMode(handle, kOffloadRss | kOffloadTimeSync), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kRegHashEnable1), 0x1234u) << "the same mode changes nothing";
    ASSERT_EQ(KorSetOffloadMode(handle, kOffloadRss), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kRegTimeSyncTx) & 0x80000000u, 0u);
    EXPECT_EQ(DeviceRegister(kRegHashEnable1), 0x1234u) << "RSS stays on";
    ASSERT_EQ(KorSetOffloadMode(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kRegHashEnable0), 0u);
    EXPECT_EQ(DeviceRegister(kRegHashEnable1), 0u);
    // A failing MAC configuration fails the CRC offload.
    SetFault("fw_fail_opcode", 0x0603);
    EXPECT_EQ(KorSetOffloadMode(handle, 0x1), 0xC86A2026u);
}

// UDP tunnel ports take the firmware's filters; a free or failed one answers 0xC86A0006.
TEST_F(SelkOffloads, UdpTunnelsTakeAndGiveBackFilters) {
    KOR_ADAPTER_HANDLE handle = StartWith(0x1572);
    ASSERT_NE(handle, nullptr);
    uint32_t first = 99;
    uint32_t second = 99;
    ASSERT_EQ(KorAddUdpTunnel(handle, 4789, 0, &first), KOR_SUCCESS);
    ASSERT_EQ(KorAddUdpTunnel(handle, 6081, 1, &second), KOR_SUCCESS);
    EXPECT_NE(first, second);
    EXPECT_EQ(Path().udpTunnels()[first], 4789);
    EXPECT_EQ(Path().udpTunnels()[second], 6081);
    EXPECT_EQ(KorDelUdpTunnel(handle, first), KOR_SUCCESS);
    EXPECT_EQ(Path().udpTunnels()[first], 0);
    EXPECT_EQ(KorDelUdpTunnel(handle, first), KOR_CONFIGURATION_FAILED) << "a free filter";
    SetFault("fw_fail_opcode", 0x0B00);
    EXPECT_EQ(KorAddUdpTunnel(handle, 4790, 0, &first), KOR_CONFIGURATION_FAILED);
}

}  // namespace
