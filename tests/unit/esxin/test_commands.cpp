// Host commands and network interface names on simulated hosts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "test_os_fixture.h"

namespace {

using lumora_test::ScopedEnv;
using ostest::Location;

// Tests the functions that run host commands and those that find and use interface names. SetUp
// builds a host with one extra function whose name can be found only in esx.conf, which exercises
// the fallback after the NIC list. SetHostFault makes chosen tools fail while the host runs. The
// tests go from plain command status and scanned output, through name lookup and taking interfaces
// down and up, to the check that keeps unsuitable names out of commands. The last ones cover the
// certificate generation and an environment switch.
class Commands : public ostest::OsHost {
protected:
    void SetUp() override {
        OsHost::SetUp();
        nlohmann::json d = ostest::defaultHost();
        // 3b:00.1 (bus 59) has an interface name only in esx.conf: its driver is not loaded.
        d["functions"].push_back({{"location", "0000:3b:00.1"},
                                  {"family", "10g"},
                                  {"device_id", "0x1563"},
                                  {"driver", "selkn_ens"},
                                  {"interface", "vmnic12"}});
        MakeHost(d);
    }
    // Changes the running host, so a test can first see a call work and then see it fail.
    void SetHostFault(const char* knob, int64_t value) {
        host().updateSettings([&](hostsim::HostSettings& s) { s.faults[knob] = value; });
    }
};

TEST_F(Commands, ShellAndSilentCommandStatus) {
    EXPECT_STREQ(_KorGetCurrentShell(), "/bin/sh");
    EXPECT_EQ(_KorSilentCommand("true", 0xC86A8016), KOR_SUCCESS);
    // The caller chooses the error status. Any failure of the command comes back as that value.
    EXPECT_EQ(_KorSilentCommand("false", 0xC86A8016), 0xC86A8016u);
    EXPECT_EQ(_KorSilentCommand(nullptr, 0xC86A8016), KOR_INVALID_PARAMETER);
}

TEST_F(Commands, ScannedCommandFailsOnlyWithoutOutput) {
    char word[16] = "unchanged";
    EXPECT_EQ(_KorScanResponseOfCommand("printf ''", 0xC86A8023, "%15s", word), 0xC86A8023u);
    // The output "abc" does not match the literal x, so nothing is converted, yet the call
    // succeeds. A caller must give its variables a value beforehand to notice this.
    EXPECT_EQ(_KorScanResponseOfCommand("echo abc", 0xC86A8023, "x%15s", word), KOR_SUCCESS);
    EXPECT_STREQ(word, "unchanged");
    // The format skips the first word and stores the second. The width 15 leaves room for the
    // terminator in 16 bytes.
    EXPECT_EQ(_KorScanResponseOfCommand("echo one two", 0xC86A8023, "%*s %15s", word), KOR_SUCCESS);
    EXPECT_STREQ(word, "two");
    EXPECT_EQ(_KorScanResponseOfCommand(nullptr, 0xC86A8023, "%s", word), KOR_INVALID_PARAMETER);
}

TEST_F(Commands, InterfaceNameFromTheNicListElseFromEsxConf) {
    char name[KOR_INTERFACE_NAME_LENGTH] = {};
    ASSERT_EQ(_KorOsSpecFindInterfaceName(Location(0x5e, 0, 0, true, 0), name), KOR_SUCCESS);
    EXPECT_STREQ(name, "vmnic2");
    // Not in the NIC list; esx.conf writes it as 000:059:00.1.
    ASSERT_EQ(_KorOsSpecFindInterfaceName(Location(0x3b, 0, 1, true, 5), name), KOR_SUCCESS);
    EXPECT_STREQ(name, "vmnic12");
    // Bus 0x42 is in neither source, so the lookup fails only after both were tried.
    EXPECT_EQ(_KorOsSpecFindInterfaceName(Location(0x42, 0, 0, true, 0), name), 0xC86A8023u);
    EXPECT_EQ(_KorOsSpecFindInterfaceName(Location(0x5e, 0, 0, true, 0), nullptr), KOR_INVALID_PARAMETER);

    // A broken NIC list falls back to the file too.
    SetHostFault("esxcli_fail", 1);
    ASSERT_EQ(_KorOsSpecFindInterfaceName(Location(0xaf, 0, 0, true, 3), name), KOR_SUCCESS);
    EXPECT_STREQ(name, "vmnic3");
}

TEST_F(Commands, EsxConfNamesAreBoundedAndChecked) {
    SetHostFault("esxcli_fail", 1);
    const std::string conf = dir() + "/etc/vmware/esx.conf";
    // The file writes bus numbers in decimal: 024 is the wanted bus 0x18 and 025 is another
    // device. The long name is cut to 15 characters, "vmnic0123456789", while a name with a
    // semicolon is refused outright. A line for the right device with another key does not count.
    struct Case {
        const char* line;
        KOR_STATUS status;
        const char* name;
    };
    const Case cases[] = {
        {"/device/000:024:00.0/vmkname = \"vmnic5\"\n", KOR_SUCCESS, "vmnic5"},
        {"/device/000:024:00.0/vmkname = \"vmnic0123456789abcdefgh\"\n", KOR_SUCCESS, "vmnic0123456789"},
        {"/device/000:024:00.0/vmkname = \"vmnic1;reboot\"\n", 0xC86A8023, ""},
        {"/device/000:024:00.0/owner = \"none\"\n", 0xC86A8023, ""},
        {"/device/000:025:00.0/vmkname = \"vmnic9\"\n", 0xC86A8023, ""},
    };
    for (const Case& c : cases) {
        FILE* f = fopen(conf.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(c.line, f);
        // Closing writes the buffered line out, so the lookup below reads the finished file.
        fclose(f);
        char name[KOR_INTERFACE_NAME_LENGTH];
        // The buffer starts without a terminator, so the comparison passes only if the lookup
        // writes one itself.
        memset(name, 'x', sizeof(name));
        EXPECT_EQ(_KorOsSpecFindInterfaceNameInEsxConf(Location(0x18, 0, 0, true, 1), name), c.status) << c.line;
        if (c.status == KOR_SUCCESS) {
            EXPECT_STREQ(name, c.name) << c.line;
        }
    }
    std::filesystem::remove(conf);
    char name[KOR_INTERFACE_NAME_LENGTH];
    // A missing file gives the same status as a file without the name.
    EXPECT_EQ(_KorOsSpecFindInterfaceNameInEsxConf(Location(0x18, 0, 0, true, 1), name), 0xC86A8023u);
}

TEST_F(Commands, ConnectionNameReportsTheLengthItNeeds) {
    const KOR_DEVICE_LOCATION l = Location(0x3b, 0, 1, true, 5);  // vmnic12
    char buffer[16] = {};
    // The length goes in as the buffer size and comes back as the name's length without the
    // terminator. With 3 bytes, "vm" and the terminator fit, and 7 is returned for "vmnic12".
    uint32_t length = 3;
    EXPECT_EQ(KorGetDeviceConnectionName(&l, buffer, &length), 0xC86A0002u);
    EXPECT_EQ(length, 7u);
    EXPECT_STREQ(buffer, "vm");
    length = 7;  // no room for the terminator
    EXPECT_EQ(KorGetDeviceConnectionName(&l, buffer, &length), 0xC86A0002u);
    // The seven characters plus the terminator need 8 bytes, so a caller must add one to the
    // length it was told.
    length = 8;
    EXPECT_EQ(KorGetDeviceConnectionName(&l, buffer, &length), KOR_SUCCESS);
    EXPECT_STREQ(buffer, "vmnic12");
    EXPECT_EQ(KorGetDeviceConnectionName(&l, nullptr, &length), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetDeviceConnectionName(nullptr, buffer, &length), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetDeviceConnectionName(&l, buffer, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(Commands, InterfacesGoDownAndUp) {
    KorAdapter adapter = ostest::Adapter(Location(0x5e, 0, 0, true, 0), 0x1572);
    // The calls below accept an adapter only if its stamp matches, so the hand-made one gets its
    // stamp here.
    adapter.ValidStamp = _KorGetAdapterStamp(&adapter);
    EXPECT_FALSE(_KorIsBaseDriverStopped(&adapter));
    ASSERT_EQ(_KorStopBaseDriver(&adapter), KOR_SUCCESS);
    // The tool changed the host's state outside this object, so it is read again before the link
    // is checked.
    function("0000:5e:00.0").reload();
    EXPECT_EQ(function("0000:5e:00.0").description().link, "Down");
    EXPECT_TRUE(_KorIsBaseDriverStopped(&adapter));
    ASSERT_EQ(_KorStartBaseDriver(&adapter), KOR_SUCCESS);
    function("0000:5e:00.0").reload();
    EXPECT_EQ(function("0000:5e:00.0").description().link, "Up");

    // An interface the host does not know counts as done; a failing tool does not.
    EXPECT_EQ(_KorOsSpecDownBaseDriver("vmnic99"), KOR_SUCCESS);
    EXPECT_EQ(_KorOsSpecUpBaseDriver("vmnic99"), KOR_SUCCESS);
    SetHostFault("nic_updown_fail", 2);
    // Going down and coming up have separate statuses, so a caller can tell which step failed.
    EXPECT_EQ(_KorOsSpecDownBaseDriver("vmnic2"), 0xC86A8014u);
    EXPECT_EQ(_KorOsSpecUpBaseDriver("vmnic2"), 0xC86A8016u);

    // With a stamp of 0, starting is refused. The stopped check can only answer yes or no, and
    // answers no.
    KorAdapter invalid = adapter;
    invalid.ValidStamp = 0;
    EXPECT_EQ(_KorStartBaseDriver(&invalid), 0xC86A2001u);
    EXPECT_FALSE(_KorIsBaseDriverStopped(&invalid));
    EXPECT_EQ(_KorOsSpecUpBaseDriver(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(Commands, NamesThatCouldChangeACommandAreNotRun) {
    const std::string marker = dir() + "/injected";
    // If this name reached a shell, the part after the semicolon would create the marker file. Its
    // absence below shows that no command was run.
    const std::string name = "vmnic2;touch " + marker;
    EXPECT_EQ(_KorOsSpecDownBaseDriver(name.c_str()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecUpBaseDriver("$(reboot)"), KOR_INVALID_PARAMETER);
    // A leading dash would be read as an option of the tool, so it is refused although each
    // character is harmless.
    EXPECT_EQ(_KorOsSpecUpBaseDriver("-n"), KOR_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(marker));

    struct Case {
        const char* name;
        bool safe;
    };
    // Letters, digits, dashes and underscores pass. An empty name, a space, a pipe, quotes or a
    // leading dash do not.
    const Case cases[] = {{"vmnic0", true}, {"net-vosk", true}, {"parvoxn_ens", true}, {"", false},
                          {"a b", false},   {"x|y", false},     {"'q'", false},        {"-rf", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(_KorOsSpecIsSafeHostName(c.name, 15), c.safe) << c.name;
    }
    // Sixteen characters against a limit of 15: a long name is refused here and not cut.
    EXPECT_FALSE(_KorOsSpecIsSafeHostName("vmnic0123456789x", 15));
}

TEST_F(Commands, CertificateGenerationFromTheUefiDatabase) {
    struct Case {
        std::vector<std::string> db;
        KOR_STATUS status;
        uint32_t generation;
    };
    // The 2023 certificate decides when present and gives 1, even beside the 2011 one. The 2011
    // one alone gives 0, and another certificate gives 2.
    const Case cases[] = {
        {{"UEFI CA 2011", "UEFI CA 2023"}, KOR_SUCCESS, 1},
        {{"UEFI CA 2011"}, KOR_SUCCESS, 0},
        {{"UEFI Other CA"}, KOR_SUCCESS, 2},
        {{}, 0xC86A2014, 99},  // the reader prints nothing that matches
    };
    for (const Case& c : cases) {
        host().updateSettings([&](hostsim::HostSettings& s) { s.uefiDb = c.db; });
        // Set to 99 so the failing case can show that the output is left untouched.
        uint32_t generation = 99;
        EXPECT_EQ(KorGetCertificateVersion(&generation), c.status) << c.db.size();
        EXPECT_EQ(generation, c.generation) << c.db.size();
    }
    // A failing reader gives the same status as one that prints nothing useful.
    SetHostFault("parsesb_fail", 1);
    uint32_t generation = 99;
    EXPECT_EQ(KorGetCertificateVersion(&generation), 0xC86A2014u);
    EXPECT_EQ(KorGetCertificateVersion(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(Commands, EsxcliSecondOpinionNeedsExactlyTRUE) {
    struct Case {
        const char* value;
        bool enabled;
    };
    const Case cases[] = {{"TRUE", true}, {"true", false}, {"TRUE ", false}, {"1", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // A missing value removes the variable for this pass, so a setting in the tester's own
        // environment cannot affect the unset case.
        ScopedEnv env("ZT_CHECK_ESXCLI", c.value != nullptr ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(_KorIsEsxcliCheckEnabled(), c.enabled) << (c.value != nullptr ? c.value : "(unset)");
    }
}

}  // namespace
