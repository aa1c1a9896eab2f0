// 100-gigabit port options against the simulated firmware: the list the firmware offers
// read in either record layout, the set by name with its console lines, the pending and
// active markers across a power cycle and an EMP reset, and the refusals (same option,
// option already pending, NVM update pending, unknown names, unlisted indexes, a failing
// shadow-RAM commit).
#include <sstream>

#include "hostsim/cli.h"
#include "kor_ops_logic.h"
#include "families/vexa/orva_vexa.h"
#include "test_orva_fixture.h"
#include "views/orva_views.h"

namespace {

using namespace orvatest;

constexpr uint8_t kBus = 0xAF;
const std::vector<std::string> kQsfpNames = {"2x1x100", "2x2x50", "8x25", "8x10", "100", "2x1x40", "8x50"};

std::vector<std::string> OptionNames(const ORVA_DEVICE* device) {
    std::vector<std::string> names;
    const ORVA_VEXA_OPTIONS* options = _OrvaVexaOptions(device);
    for (uint32_t i = 0; options != nullptr && i < options->OptionCount; i++) {
        names.push_back(options->Options[i].Description);
    }
    return names;
}

class OrvaPortOptions : public OrvaHost {
protected:
    void StartQsfp(const std::map<std::string, int64_t>& faults = {}) {
        StartHost({VexaFunction(kBus, 0, 0x1592, faults)});
        ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
        InstallNvmSlotDoubles();
    }
    ORVA_STATUS Set(const char* name, std::string* out) {
        testing::internal::CaptureStdout();
        ORVA_STATUS status = OrvaSetDevicesOption(&list_, name);
        *out = testing::internal::GetCapturedStdout();
        return status;
    }
    std::string PrintTable() {
        testing::internal::CaptureStdout();
        EXPECT_EQ(OrvaPrintDevicesOptionsOfFirst(), ORVA_SUCCESS);
        return testing::internal::GetCapturedStdout();
    }
    ORVA_STATUS OrvaPrintDevicesOptionsOfFirst() { return OrvaPrintPortOptions(Device()); }
    void PowerCycle() {
        std::ostringstream out, err;
        ASSERT_EQ(hostsim::hostsimMain({"power-cycle", dir_}, out, err), 0) << err.str();
    }
};

TEST_F(OrvaPortOptions, ReadsTheFirmwaresOptionsInTheRecordLayoutOfItsAdminApi) {
    struct Case {
        int64_t api;
        uint16_t major, minor, patch;
    } cases[] = {{0x010706, 1, 7, 6}, {0x010707, 1, 7, 7}, {0x010800, 1, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.api);
        StopHost();
        StartQsfp({{"api_version", c.api}});
        ORVA_DEVICE* device = Device();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->ApiMajor, c.major);
        EXPECT_EQ(device->ApiMinor, c.minor);
        EXPECT_EQ(device->ApiPatch, c.patch);
        ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
        EXPECT_EQ(device->OptionsKind, ORVA_OPTIONS_VEXA);
        ASSERT_NE(_OrvaVexaOptions(device), nullptr) << "the reader left the family's option record";
        EXPECT_EQ(OptionNames(device), kQsfpNames) << "records read with the firmware's own layout";
        EXPECT_STREQ(device->Description, "2x1x100");
        EXPECT_TRUE(_OrvaVexaOptions(device)->ActiveValid);
        EXPECT_FALSE(_OrvaVexaOptions(device)->PendingValid);
        EXPECT_EQ(_OrvaVexaOptions(device)->Options[1].PmdCount, 4);
        EXPECT_EQ(_OrvaVexaOptions(device)->Options[6].Invalid, 1);
    }
}

TEST_F(OrvaPortOptions, ASetOptionIsPendingUntilThePowerCycleMakesItActive) {
    StartQsfp();
    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    std::string out;
    ASSERT_EQ(Set("2x2x50", &out), ORVA_SUCCESS);
    EXPECT_EQ(out, "New configuration was set: 2x2x50\nRestart the system to apply the changes.\n");
    EXPECT_EQ(NvmSlotDoubles::commits, 1) << "the shadow RAM is committed after the set";

    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    std::string table = PrintTable();
    EXPECT_NE(table.find("Active  2x1x100"), std::string::npos) << table;
    EXPECT_NE(table.find("Pending 2x2x50"), std::string::npos) << table;
    EXPECT_EQ(table.find("8x50"), std::string::npos) << "an invalid option is not shown";

    // The same choice again, and the active option, change nothing.
    EXPECT_EQ(Set("2x2x50", &out), ORVA_SAME_OPTION);
    EXPECT_EQ(out, "Specified port option is already pending.\n");
    EXPECT_EQ(Set("2x1x100", &out), ORVA_SAME_OPTION);
    EXPECT_EQ(out, "The same port option has been selected - no change is needed.\n");
    EXPECT_EQ(NvmSlotDoubles::commits, 1);

    PowerCycle();
    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    EXPECT_STREQ(Device()->Description, "2x2x50");
    EXPECT_FALSE(_OrvaVexaOptions(Device())->PendingValid);
    table = PrintTable();
    EXPECT_NE(table.find("Active  2x2x50"), std::string::npos) << table;
    EXPECT_EQ(table.find("Pending"), std::string::npos) << table;
}

TEST_F(OrvaPortOptions, AnEmpResetAppliesTheChosenOptionToo) {
    StartQsfp();
    std::string out;
    ASSERT_EQ(Set("8x25", &out), ORVA_SUCCESS);
    uint8_t desc[32] = {};
    desc[2] = 0x09;
    desc[3] = 0x07;  // EMP reset
    KorSendAdminQCommand(BrunGetAdapterHandle(Device()->PrimaryAdapter), desc, sizeof desc, nullptr, 0, 0);
    OrvaReleaseDevicesList(&list_);
    ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    EXPECT_STREQ(Device()->Description, "8x25");
}

TEST_F(OrvaPortOptions, RefusedSetsLeaveTheFirmwareAsItWas) {
    struct Case {
        const char* name;
        const char* option;
        uint32_t pendingFlags;
        KOR_STATUS commit;
        ORVA_STATUS expected;
    } cases[] = {
        {"an NVM update waits for activation", "2x2x50", kPendingNvmUpdate, KOR_SUCCESS, ORVA_PENDING_REBOOT},
        {"an option ROM update does not block", "2x2x50", 0x80000, KOR_SUCCESS, ORVA_SUCCESS},
        {"a name the firmware does not list", "4x25", 0, KOR_SUCCESS, ORVA_OPTION_NOT_SUPPORTED},
        {"an option the firmware marks invalid", "8x50", 0, KOR_SUCCESS, ORVA_OPTION_NOT_SUPPORTED},
        {"an index past the listed options", "o9", 0, KOR_SUCCESS, ORVA_OPTION_NOT_SUPPORTED},
        {"an index of an invalid option", "o6", 0, KOR_SUCCESS, ORVA_OPTION_NOT_SUPPORTED},
        {"an index with trailing text", "o1x", 0, KOR_SUCCESS, ORVA_OPTION_NOT_SUPPORTED},
        {"a listed index", "o1", 0, KOR_SUCCESS, ORVA_SUCCESS},
        {"a failing shadow-RAM commit", "2x2x50", 0, 0xC86A0A02, ORVA_ADAPTER_ACCESS_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopHost();
        StartQsfp();
        NvmSlotDoubles::pendingFlags = c.pendingFlags;
        NvmSlotDoubles::commitAnswer = c.commit;
        std::string out;
        EXPECT_EQ(Set(c.option, &out), c.expected);
        const bool changed = c.expected == ORVA_SUCCESS || c.commit != KOR_SUCCESS;
        EXPECT_EQ(out.find("New configuration was set") != std::string::npos, c.expected == ORVA_SUCCESS) << out;
        ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
        EXPECT_EQ(_OrvaVexaOptions(Device())->PendingValid != 0, changed) << "the firmware took the set only when sent";
        if (changed) {
            EXPECT_EQ(_OrvaVexaOptions(Device())->PendingOption, 1);
        }
    }
}

KOR_STATUS FailingPendingQuery(KOR_ADAPTER_HANDLE, uint32_t*) { return KOR_AQ_COMMAND_FAILED; }

TEST_F(OrvaPortOptions, APendingUpdateQueryThatFailsIsAFailure) {
    StartHost({VexaFunction(kBus, 0, 0x1592)});
    ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
    for (ORVA_LIST_ITEM* p = VemListGetHead(&Device()->Ports); p != nullptr; p = VemListGetNextItem(p)) {
        auto* port = (ORVA_PORT*)VemListGetItemData(p);
        if (port->Node->AdapterHandle != nullptr) {
            _KorGetAdapterFromHandle(port->Node->AdapterHandle)->Operations.IsPendingUpdate = FailingPendingQuery;
        }
    }
    std::string out;
    EXPECT_EQ(Set("2x2x50", &out), ORVA_ADAPTER_ACCESS_FAILED);
    EXPECT_EQ(out, "");
    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    EXPECT_FALSE(_OrvaVexaOptions(Device())->PendingValid) << "nothing was sent";
}

// Answers the firmware gives that the tool must not trust: the real command runs, then the
// answer is altered as a faulty firmware would send it.
struct AnswerTamper {
    static inline KOR_SLOT_SendAdminQCommand original = nullptr;
    static inline uint8_t count = 0;
    static inline uint8_t active = 0;
    static inline int pmdLane = -1;  // logical port whose PMD count differs
    static KOR_STATUS Send(KOR_ADAPTER_HANDLE h, void* desc, uint32_t size, void* buffer, uint32_t bufferSize,
                           uint8_t flags) {
        KOR_STATUS status = original(h, desc, size, buffer, bufferSize, flags);
        auto* d = (uint8_t*)desc;
        if (d[2] == 0xEA && d[3] == 0x06) {
            if (count != 0)
                d[18] = count;
            if (active != 0)
                d[20] = active;
            if (pmdLane >= 0 && d[16] == pmdLane)
                ((uint8_t*)buffer)[0] = (uint8_t)((((uint8_t*)buffer)[0] & 0xF0) | 3);
        }
        return status;
    }
};

TEST_F(OrvaPortOptions, AnswersBeyondTheRecordBufferOrInconsistentAreCorrupted) {
    struct Case {
        const char* name;
        uint8_t count, active;
        int pmdLane;
        ORVA_STATUS expected;
        bool activeValid;
    } cases[] = {
        {"a count above the 16 records", 17, 0, -1, ORVA_CORRUPTED_PORT_CONFIG, false},
        {"an active index past the listed options", 0, 0x8C, -1, ORVA_SUCCESS, false},
        {"a PMD count that differs between logical ports", 0, 0, 4, ORVA_CORRUPTED_PORT_CONFIG, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopHost();
        StartQsfp();
        KorAdapter* adapter = _KorGetAdapterFromHandle(BrunGetAdapterHandle(Device()->PrimaryAdapter));
        AnswerTamper::original = adapter->Operations.SendAdminQCommand;
        AnswerTamper::count = c.count;
        AnswerTamper::active = c.active;
        AnswerTamper::pmdLane = c.pmdLane;
        adapter->Operations.SendAdminQCommand = AnswerTamper::Send;
        EXPECT_EQ(OrvaGetOptions(Device()), c.expected);
        EXPECT_EQ(_OrvaVexaIsActiveOptionValid(Device()), c.activeValid);
        if (!c.activeValid) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(OrvaPrintPortOptions(Device()), ORVA_CORRUPTED_PORT_CONFIG);
            EXPECT_NE(
                testing::internal::GetCapturedStdout().find("An invalid port option is set as the active port option."),
                std::string::npos);
        }
        adapter->Operations.SendAdminQCommand = AnswerTamper::original;
    }
}

// A device whose active option the firmware marks invalid is reported before the view,
// shows "N/A" for what depends on the option, and ends the view after its own rows.
TEST_F(OrvaPortOptions, AnInvalidActiveOptionIsReportedAndEndsTheView) {
    StartHost({VexaFunction(0x18, 0, 0x1592), VexaFunction(kBus, 0, 0x1592)});
    ASSERT_EQ(OpenDevices(), ORVA_SUCCESS);
    KorAdapter* adapter = _KorGetAdapterFromHandle(BrunGetAdapterHandle(Device(0)->PrimaryAdapter));
    AnswerTamper::original = adapter->Operations.SendAdminQCommand;
    AnswerTamper::count = 0;
    AnswerTamper::active = 0x86;  // the option the firmware lists as invalid
    AnswerTamper::pmdLane = -1;
    adapter->Operations.SendAdminQCommand = AnswerTamper::Send;
    ASSERT_EQ(OrvaGetDevicesOptions(&list_), ORVA_SUCCESS);
    adapter->Operations.SendAdminQCommand = AnswerTamper::original;

    const std::string report =
        "An invalid port option is set for [00.024.000.00-00] Ethernet Controller 100G for QSFP.\n\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrvaPrintDevicesListView(&list_, ""), ORVA_CORRUPTED_PORT_CONFIG);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              report + "NIC Seg:Bus:Fun   Ven-Dev   Connector Ports Speed    Quads  Lanes per PF\n"
                       "=== ============= ========= ========= ===== ======== ====== ============\n"
                       " 1) 000:024:00    1e6c-1592 QSFP      1     N/A      N/A    N/A\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrvaPrintDevicesListView(&list_, "branding"), ORVA_CORRUPTED_PORT_CONFIG);
    const std::string branding = testing::internal::GetCapturedStdout();
    EXPECT_EQ(branding.rfind(report, 0), 0u) << branding;
    EXPECT_NE(branding.find(" 1) 000:024:00    1e6c-1592 N/A         "), std::string::npos) << branding;
    EXPECT_EQ(branding.find(" 2) "), std::string::npos) << "the second device is not shown";
}

}  // namespace
