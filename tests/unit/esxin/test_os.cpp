// OS layer start-up, shut-down, host checks and driver modes on simulated hosts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_os_fixture.h"

namespace {

using ostest::OsHost;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr uint32_t kProgramFlags = 0x01000001;  // driverless, quiet

nlohmann::json hostWith(const nlohmann::json& settings) {
    nlohmann::json d = ostest::defaultHost();
    for (auto& [k, v] : settings.items()) {
        d["settings"][k] = v;
    }
    return d;
}

class OsStart : public OsHost {};

TEST_F(OsStart, DriverlessStartOpensTheLoadedDriversOnly) {
    MakeHost(ostest::defaultHost());
    ASSERT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
    EXPECT_TRUE(_KorOsSpecIsInitialized());
    EXPECT_TRUE(_KorOsSpecIsDriverlessMode());

    // The default host loads selkn, voskn, parvoxn and vexan (table indexes 0-3).
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    const char* expected[6] = {"selkn", "voskn", "parvoxn", "vexan", "", ""};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(table[i].Name, expected[i]) << "entry " << i;
        EXPECT_EQ(table[i].Handle != 0, expected[i][0] != '\0') << "entry " << i;
    }
    EXPECT_EQ(_KorOsSpecFindBaseDriverInterface("parvoxn"), &table[2]);
    EXPECT_EQ(_KorOsSpecFindBaseDriverInterface("selkn_ens"), nullptr);
    EXPECT_EQ(KorExitOs(), KOR_SUCCESS);
}

TEST_F(OsStart, HostWithoutBaseDriversStillStartsDriverless) {
    MakeHost(hostWith({{"loaded_drivers", nlohmann::json::array()}}));
    EXPECT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
    EXPECT_TRUE(_KorOsSpecIsInitialized());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(_KorOsSpecGetBaseDriverInterfaces()[i].Handle, 0u);
    }
}

TEST_F(OsStart, OnlyTheExactSystemNameVMkernelPasses) {
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"VMkernel", true}, {"VMkernel2", false}, {"vmkernel", false}, {"Linux", false}};
    for (const Case& c : cases) {
        MakeHost(hostWith({{"system_name", c.name}}));
        uint32_t osId = 0;
        EXPECT_EQ(KorIsTargetOperatingSystem(&osId), c.accepted) << c.name;
        EXPECT_EQ(osId, 18u);
        CaptureStdout();
        const KOR_STATUS status = KorInitializeOsEx(0x00000001);  // driverless, not quiet
        const std::string out = GetCapturedStdout();
        if (c.accepted) {
            EXPECT_EQ(status, KOR_SUCCESS) << c.name;
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(status, 0xC86A800Fu) << c.name;
            EXPECT_EQ(out, "Attempt to Load on Incorrect OS\n") << c.name;
            EXPECT_FALSE(_KorOsSpecIsInitialized());
        }
        _KorOsSpecCloseBaseDriverInterfaces();
        _KorOsSpecClearState();
    }
}

TEST_F(OsStart, NonRootUserIsRefusedAndQuietModeStaysSilent) {
    MakeHost(hostWith({{"real_user_id", 1000}}));
    EXPECT_EQ(_KorOsSpecCheckRootPrivileges(), 0xC86A8009u);

    CaptureStdout();
    EXPECT_EQ(KorInitializeOsEx(0x00000001), 0xC86A8009u);
    EXPECT_EQ(GetCapturedStdout(), "Insufficient privileges. Please run this program from the root account\n");

    CaptureStdout();
    EXPECT_EQ(KorInitializeOsEx(kProgramFlags), 0xC86A8009u);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_FALSE(_KorOsSpecIsInitialized());
}

TEST_F(OsStart, FailedToolDriverStartFailsOrFallsBackAsTheFlagsSay) {
    // This host has no tool driver.
    MakeHost(ostest::defaultHost());

    // Tool-driver mode without fall-back: the failure is returned and its message is printed
    // even though the start is quiet.
    CaptureStdout();
    const KOR_STATUS status = KorInitializeOsEx(0x01000000);
    EXPECT_EQ(GetCapturedStdout(), "Error: Connection to ZT driver failed - please reinstall it!\n");
    EXPECT_NE(status, KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsInitialized());

    // With fall-back (KorInitializeOs): driverless start, success.
    CaptureStdout();
    EXPECT_EQ(KorInitializeOs(), KOR_SUCCESS);
    GetCapturedStdout();
    EXPECT_TRUE(_KorOsSpecIsInitialized());
    EXPECT_TRUE(_KorOsSpecIsDriverlessMode());
    EXPECT_NE(_KorOsSpecGetBaseDriverInterfaces()[0].Handle, 0u);
}

TEST_F(OsStart, ModeSwitchesAndTheVirtualMachineQuery) {
    MakeHost(ostest::defaultHost());
    ASSERT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
    EXPECT_TRUE(KorIsDriverlessModePreferred());

    _KorOsSpecSetZtDriverMode();
    EXPECT_FALSE(_KorOsSpecIsDriverlessMode());
    _KorOsSpecRestoreDriverMode();
    EXPECT_TRUE(_KorOsSpecIsDriverlessMode());
    _KorOsSpecSetZtDriverMode();
    _KorOsSpecSetDriverlessMode();
    EXPECT_TRUE(_KorOsSpecIsDriverlessMode());

    bool isVirtual = true;
    EXPECT_EQ(KorIsVirtualMachine(nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorIsVirtualMachine(&isVirtual), 0xC86A8022u);
    _KorOsSpecSetZtDriverHandle(7);
    EXPECT_EQ(KorIsVirtualMachine(&isVirtual), KOR_SUCCESS);
    EXPECT_FALSE(isVirtual);
    _KorOsSpecSetZtDriverHandle(0);

    // A second start clears the state again.
    _KorOsSpecSetZtDriverMode();
    ASSERT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
    EXPECT_TRUE(_KorOsSpecIsDriverlessMode());
}

}  // namespace
