// The tool kernel driver on simulated hosts: loading, version check, connection, reload,
// reference counter and unload, and the answers without the driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "esxin_tooldriver.h"
#include "kor_os.h"
#include "kor_status.h"
#include "test_tooldriver_fixture.h"

namespace {

using ztest::ToolHost;

class ToolDriver : public ToolHost {};

TEST_F(ToolDriver, ConnectLoadsTheDriverAndExitUnloadsOnlyWhatThisProcessLoaded) {
    Make(true, false);
    EXPECT_TRUE(KorIsZtDriverFilePresent());
    EXPECT_FALSE(KorIsZtDriverLoaded());
    ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
    EXPECT_TRUE(settings().toolDriverLoaded);
    EXPECT_TRUE(_KorOsSpecIsZtDriverConnected());
    EXPECT_TRUE(_KorOsSpecIsZtDriverLoadedByThisProcess());
    char version[64] = {};
    ASSERT_EQ(KorGetDriverVersion(version), KOR_SUCCESS);
    EXPECT_STREQ(version, "1.0.12");
    // Only our own connection holds the driver; the query's own connection is not counted.
    EXPECT_EQ(_KorGetZtDriverReferenceCounter(), 1);

    EXPECT_EQ(_KorOsSpecExitZtDriver(), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());
    EXPECT_FALSE(settings().toolDriverLoaded);
}

TEST_F(ToolDriver, ADriverLoadedBeforeStaysLoadedAtExit) {
    Make(true, true);
    ASSERT_EQ(KorInitializeZtDriverConnection(false), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsZtDriverLoadedByThisProcess());
    EXPECT_EQ(_KorOsSpecExitZtDriver(), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());
    EXPECT_TRUE(settings().toolDriverLoaded);
}

TEST_F(ToolDriver, VersionIsComparedOnItsLeadingMajorAndMinor) {
    struct Case {
        const char* version;
        bool acceptAny;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"1.0", false, KOR_SUCCESS},  {"1.0.12", false, KOR_SUCCESS}, {"1.1", false, 0xC86A8021},
        {"2.0.0", false, 0xC86A8021}, {"1.1", true, KOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.acceptAny ? " any" : ""));
        Make(true, true, c.version);
        EXPECT_EQ(_KorIsZtDriverVersionCorrect(), c.expected == KOR_SUCCESS && !c.acceptAny);
        EXPECT_EQ(KorInitializeZtDriverConnection(c.acceptAny), c.expected);
        EXPECT_EQ(_KorOsSpecIsZtDriverConnected(), c.expected == KOR_SUCCESS);
        if (c.expected != KOR_SUCCESS) {
            // The loaded driver of the wrong version was unloaded and loaded again.
            EXPECT_TRUE(_KorOsSpecIsZtDriverLoadedByThisProcess());
            EXPECT_TRUE(settings().toolDriverLoaded);
        }
        _KorOsSpecExitZtDriver();
    }
}

TEST_F(ToolDriver, AFailedConnectReloadsOnceAndReturnsTheSecondConnectsStatus) {
    // Every connection counts: the reload's reference-counter query opens one of its own.
    struct Case {
        int64_t refusals;
        KOR_STATUS expected;
    };
    for (const Case c : {Case{2, KOR_SUCCESS}, Case{3, 0xC86A2015}}) {
        SCOPED_TRACE(c.refusals);
        Make(true, false);
        SetHostFault("tool_connect_fail", c.refusals);
        EXPECT_EQ(KorInitializeZtDriverConnection(true), c.expected);
        EXPECT_EQ(_KorOsSpecIsZtDriverConnected(), c.expected == KOR_SUCCESS);
        EXPECT_TRUE(settings().toolDriverLoaded);
        EXPECT_EQ(host().fault("tool_connect_fail"), 0);
        _KorOsSpecExitZtDriver();
    }
}

TEST_F(ToolDriver, UnloadIsRefusedWhileOthersHoldTheDriver) {
    Make(true, false);
    Connect();
    host().updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 2; });
    EXPECT_EQ(_KorGetZtDriverReferenceCounter(), 3);  // two outside users and our connection
    // The unload lets our connection go first; the two others still hold the driver.
    EXPECT_EQ(_KorUnloadZtDriver(), 0xC86A8015u);
    EXPECT_EQ(_KorGetZtDriverReferenceCounter(), 2);
    EXPECT_TRUE(settings().toolDriverLoaded);
    EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());

    // A counter that cannot be read lets the unload go ahead.
    host().updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 0; });
    SetHostFault("tool_fail_callback", 16);
    EXPECT_EQ(_KorGetZtDriverReferenceCounter(), -1);
    EXPECT_EQ(_KorUnloadZtDriver(), KOR_SUCCESS);
    EXPECT_FALSE(settings().toolDriverLoaded);
    EXPECT_FALSE(_KorOsSpecIsZtDriverLoadedByThisProcess());
}

TEST_F(ToolDriver, LoaderFailuresGiveTheirStatuses) {
    Make(true, false);
    SetHostFault("vmkload_mod_fail", 1);
    EXPECT_EQ(_KorLoadZtDriver(), 0xC86A8017u);
    EXPECT_EQ(KorInitializeZtDriverConnection(true), 0xC86A8017u);
    host().updateSettings([](hostsim::HostSettings& s) { s.faults.clear(); });

    // Loaded by hand: the package list is the second opinion only when asked for.
    ASSERT_EQ(_KorLoadZtDriver(), KOR_SUCCESS);
    SetHostFault("vmkload_mod_fail", 1);
    EXPECT_FALSE(KorIsZtDriverLoaded());
    {
        lumora_test::ScopedEnv check("ZT_CHECK_ESXCLI", "TRUE");
        EXPECT_TRUE(KorIsZtDriverLoaded());
    }
    EXPECT_EQ(_KorUnloadZtDriver(), 0xC86A8018u);
}

TEST_F(ToolDriver, WithoutTheDriverEveryEntryAnswersItsStatus) {
    Make(false, false);
    EXPECT_FALSE(KorIsZtDriverFilePresent());
    EXPECT_EQ(KorInitializeZtDriverConnection(false), 0xC86A8020u);
    EXPECT_EQ(KorInitializeZtDriverConnection(true), 0xC86A8020u);
    EXPECT_STREQ(KorGetStatusCodeDescription(0xC86A8020), "ZT driver is not installed.");
    EXPECT_EQ(_KorLoadZtDriver(), 0xC86A8020u);
    EXPECT_EQ(_KorConnectToZtDriver(), 0xC86A8019u);
    EXPECT_EQ(_KorDisconnectFromZtDriver(), KOR_SUCCESS);
    EXPECT_EQ(_KorGetZtDriverReferenceCounter(), -1);
    EXPECT_FALSE(_KorIsZtDriverVersionCorrect());
    char version[64] = "x";
    EXPECT_EQ(KorGetDriverVersion(version), 0xC86A8019u);
    EXPECT_STREQ(version, "");
    EXPECT_EQ(_KorEnableZtDriverLogs(), 0xC86A8022u);
    EXPECT_EQ(_KorDisableZtDriverLogs(), 0xC86A8022u);
    EXPECT_EQ(KorGetZtDriverVersionFromService(version, sizeof(version)), 0xC86A0003u);

    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, 5, 4);
    EXPECT_EQ(_KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request), 0xC86A8022u);
    EXPECT_EQ(_KorZtInvoke(15, &request), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorZtInvoke(20, &request), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorZtInvoke(KOR_ZT_CALLBACK_DEVICE, nullptr), KOR_INVALID_PARAMETER);

    // The OS start in tool-driver mode fails with the load's status (no fall-back asked).
    testing::internal::CaptureStdout();
    EXPECT_EQ(KorInitializeOsEx(0), 0xC86A8020u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Connection to ZT driver failed"), std::string::npos);
}

TEST_F(ToolDriver, ConnectedRequestsReachTheDriver) {
    Make(true, false);
    Connect();
    EXPECT_EQ(_KorConnectToZtDriver(), 0xC86A2014u);  // already connected
    EXPECT_EQ(_KorEnableZtDriverLogs(), KOR_SUCCESS);
    EXPECT_TRUE(hostsim::kernel::ToolDriverInterface::shared()->loggingEnabled());
    EXPECT_EQ(_KorDisableZtDriverLogs(), KOR_SUCCESS);
    EXPECT_FALSE(hostsim::kernel::ToolDriverInterface::shared()->loggingEnabled());

    // Kernel delays advance the host's virtual clock instead of spinning.
    const uint64_t before = KorGetTimeStamp();
    KorDelayMilliseconds(250);
    EXPECT_GE(KorGetTimeStamp() - before, 250000000u);

    // A request that is not delivered is reported as such.
    SetHostFault("tool_fail_callback", 16);
    EXPECT_EQ(_KorOsSpecZtDelay(1), 0xC86A2017u);
}

TEST_F(ToolDriver, StartInToolDriverModeConnectsAndExitUnloads) {
    MakeHost(ztest::toolHost(true, false, "1.0"));
    ASSERT_EQ(KorInitializeOsEx(0x01000000), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsDriverlessMode());
    EXPECT_TRUE(_KorOsSpecIsZtDriverConnected());
    EXPECT_EQ(KorExitOs(), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());
    EXPECT_FALSE(settings().toolDriverLoaded);
}

TEST_F(ToolDriver, ExitLeavesADriverThatWasLoadedBeforeTheRun) {
    MakeHost(ztest::toolHost(true, true, "1.0"));
    ASSERT_EQ(KorInitializeOsEx(0x01000000), KOR_SUCCESS);
    EXPECT_TRUE(_KorOsSpecIsZtDriverConnected());
    EXPECT_EQ(KorExitOs(), KOR_SUCCESS);
    EXPECT_FALSE(_KorOsSpecIsZtDriverConnected());
    EXPECT_TRUE(settings().toolDriverLoaded);
}

}  // namespace
