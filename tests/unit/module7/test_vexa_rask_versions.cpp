// The firmware versions of the Rask PHY (part 0x31) on a simulated host, through the module's
// operations: what the PHY's SerDes and SBus answer over the SBus window and what the adapter
// firmware reports as the PHY's firmware version are the same words, per adapter, before and
// after the adapter firmware programmed the PHY from its topology device image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kor_ops_logic.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_topology_device.h"
#include "private/vexa_i_rask_phy.h"
#include "private/vexa_i_topology_nvm.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

class VexaRaskVersions : public vexatest::VexaHost {
protected:
    KOR_ADAPTER_HANDLE Open(uint8_t bus) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(vexatest::Location(bus, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        return handle;
    }
    static nlohmann::json Rask(uint8_t bus, std::map<std::string, int64_t> faults) {
        faults["netlist_phy_part"] = sim::kPartRask;
        faults["topology_image_part"] = sim::kPartRask;
        faults["topology_image_flags"] = 2;  // programming enabled
        return vexatest::VexaFunction(bus, 0, 0x1592, faults);
    }
    static std::string Text(KOR_ADAPTER_HANDLE handle, uint32_t kind) {
        char text[16] = {};
        uint32_t size = sizeof(text);
        EXPECT_EQ(KorGetPhyFirmwareVersionExString(handle, kind, text, &size), KOR_SUCCESS);
        return text;
    }
    // The two words of the firmware's PHY version report (high, low), as "%08X %08X".
    static std::string Reported(KOR_ADAPTER_HANDLE handle) {
        uint8_t bytes[8] = {};
        EXPECT_EQ(KorGetPhyFwVersion(handle, bytes, sizeof(bytes)), KOR_SUCCESS);
        uint32_t high = 0;
        uint32_t low = 0;
        memcpy(&high, bytes, 4);
        memcpy(&low, bytes + 4, 4);
        char text[24];
        snprintf(text, sizeof(text), "%08X %08X", (unsigned)high, (unsigned)low);
        return text;
    }
};

TEST_F(VexaRaskVersions, SbusAndFirmwareReportAgreeBeforeAndAfterProgramming) {
    StartHost({Rask(0xA0, {}), Rask(0xA1, {{"rask_serdes_version", 0x12345678}, {"rask_sbus_version", 0x0A0B0C0D}})});
    struct Case {
        uint8_t bus;
        const char* serdes;
        const char* sbus;
        const char* reported;
    };
    const Case cases[] = {
        {0xA0, "10A5.2047", "0019.4001", "10A52047 00194001"},
        {0xA1, "1234.5678", "0A0B.0C0D", "12345678 0A0B0C0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        KOR_ADAPTER_HANDLE handle = Open(c.bus);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(Text(handle, KOR_VEXA_RASK_VERSION_SERDES), c.serdes);
        EXPECT_EQ(Text(handle, KOR_VEXA_RASK_VERSION_SBUS), c.sbus);
        EXPECT_EQ(Reported(handle), c.reported);
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    }

    // The firmware programs the second PHY from the announced image: both the SBus answers
    // and the firmware's report change to the image's words; the first PHY keeps its own.
    KOR_ADAPTER_HANDLE programmed = Open(0xA1);
    ASSERT_NE(programmed, nullptr);
    ASSERT_EQ(KorProgramTopologyDeviceNvm(programmed), KOR_SUCCESS);
    char expected[24];
    snprintf(expected, sizeof(expected), "%08X %08X", (unsigned)sim::kTopologyImageVersionHigh,
             (unsigned)sim::kTopologyImageVersionLow);
    EXPECT_EQ(Reported(programmed), expected);
    char serdes[16];
    char sbus[16];
    snprintf(serdes, sizeof(serdes), "%04X.%04X", (unsigned)(sim::kTopologyImageVersionHigh >> 16),
             (unsigned)(sim::kTopologyImageVersionHigh & 0xFFFF));
    snprintf(sbus, sizeof(sbus), "%04X.%04X", (unsigned)(sim::kTopologyImageVersionLow >> 16),
             (unsigned)(sim::kTopologyImageVersionLow & 0xFFFF));
    EXPECT_EQ(Text(programmed, KOR_VEXA_RASK_VERSION_SERDES), serdes);
    EXPECT_EQ(Text(programmed, KOR_VEXA_RASK_VERSION_SBUS), sbus);
    EXPECT_EQ(KorReleaseAdapter(programmed), KOR_SUCCESS);

    KOR_ADAPTER_HANDLE other = Open(0xA0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Reported(other), "10A52047 00194001");
    EXPECT_EQ(Text(other, KOR_VEXA_RASK_VERSION_SERDES), "10A5.2047");
    EXPECT_EQ(KorReleaseAdapter(other), KOR_SUCCESS);
}

}  // namespace
