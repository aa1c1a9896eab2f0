// The host commands, run through the seam's shell with the host's bin/ first on PATH, and
// their output scanned the way the OS layer scans it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "seam/shell_commands.h"
#include "seam/host_paths.h"
#include "test_host_fixture.h"

namespace {

// Runs a command through the seam's pipe and scans its output with `format` into up to
// three words; answers the number of conversions, or -1 when nothing was printed.
int scan(const std::string& command, const char* format, std::string* a, std::string* b = nullptr) {
    FILE* p = KorSeamOpenCommand(command.c_str());
    if (p == nullptr) {
        return -2;
    }
    char w1[256] = {}, w2[256] = {};
    int n = fscanf(p, format, w1, w2);
    KorSeamCloseCommand(p);
    if (a)
        *a = w1;
    if (b)
        *b = w2;
    return n == EOF ? -1 : n;
}

int exitStatus(const std::string& command) {
    int st = KorSeamRunCommand((command + " > /dev/null 2>&1").c_str());
    return st == -1 || !WIFEXITED(st) ? -1 : WEXITSTATUS(st);
}

std::string hostPath(const char* path) {
    char buf[4096];
    EXPECT_TRUE(KorSeamHostPath(path, buf, sizeof(buf)));
    return buf;
}

class HostCommands : public ::testing::Test {
protected:
    simtest::TempHost h{simtest::mixedDescription()};
    void SetUp() override { KorSeamSetHostRoot(h.dir.c_str()); }
};

}  // namespace

TEST_F(HostCommands, NicListGivesNameDriverAndLinkInTheirWords) {
    struct Case {
        const char* location;
        const char* name;
        const char* driver;
    } cases[] = {{"0000:5e:00.0", "vmnic2", "selkn"},
                 {"0000:af:00.0", "vmnic3", "vexan"},
                 {"0000:81:00.1", "vmnic7", "vosk"}};  // legacy: the driver column without "net-"
    for (const auto& c : cases) {
        const std::string cmd = std::string("esxcli network nic list | grep ") + c.location;
        std::string word;
        ASSERT_EQ(scan(cmd, "%255s", &word), 1) << c.location;
        EXPECT_EQ(word, c.name);
        ASSERT_EQ(scan(cmd, "%*s %*s %255s", &word), 1);
        EXPECT_EQ(word, c.driver);
        ASSERT_EQ(scan(cmd, "%*s %*s %*s %*s %255s", &word), 1);
        EXPECT_EQ(word, "Up");
    }
    // A location the host does not have prints nothing.
    std::string word;
    EXPECT_EQ(scan("esxcli network nic list | grep 0000:01:00.0", "%255s", &word), -1);
}

TEST_F(HostCommands, InterfaceDownAndUpChangeTheLinkAndUnknownNamesAnswerEnoent) {
    ASSERT_EQ(KorSeamRunCommand("esxcli network nic down -n vmnic2 > /dev/null 2>&1"), 0);
    std::string link;
    ASSERT_EQ(scan("esxcli network nic list | grep vmnic2", "%*s %*s %*s %*s %255s", &link), 1);
    EXPECT_EQ(link, "Down");
    EXPECT_EQ(exitStatus("esxcli network nic up -n vmnic2"), 0);
    ASSERT_EQ(scan("esxcli network nic list | grep vmnic2", "%*s %*s %*s %*s %255s", &link), 1);
    EXPECT_EQ(link, "Up");

    int st = KorSeamRunCommand("esxcli network nic down -n vmnic9 > /dev/null 2>&1");
    EXPECT_NE(st, 0);
    EXPECT_EQ(errno, ENOENT);
    h.host->updateSettings([](hostsim::HostSettings& s) { s.faults["nic_updown_fail"] = 1; });
    st = KorSeamRunCommand("esxcli network nic down -n vmnic2 > /dev/null 2>&1");
    EXPECT_NE(st, 0);
    EXPECT_NE(errno, ENOENT);
    EXPECT_EQ(exitStatus("esxcli network nic down -n vmnic2"), 0);  // the knob is used up
}

TEST_F(HostCommands, UnloadedDriverHidesItsInterfacesAndBrokenEsxcliPrintsNothing) {
    h.host->updateSettings([](hostsim::HostSettings& s) { std::erase(s.loadedDrivers, "selkn"); });
    std::string word;
    EXPECT_EQ(scan("esxcli network nic list | grep 0000:5e:00.0", "%255s", &word), -1);
    EXPECT_EQ(scan("esxcli network nic list | grep 0000:af:00.0", "%255s", &word), 1);
    h.host->updateSettings([](hostsim::HostSettings& s) { s.faults["esxcli_fail"] = 1; });
    EXPECT_EQ(scan("esxcli network nic list | grep 0000:af:00.0", "%255s", &word), -1);
    EXPECT_EQ(scan("esxcli software vib list | grep vexan", "%255s", &word), -1);
}

TEST_F(HostCommands, DriverVersionsFromPackageListAndPackageXml) {
    std::string version;
    ASSERT_EQ(scan("esxcli software vib list | grep net-vosk", "%*s %255s", &version), 1);
    EXPECT_EQ(version, "0.9.8-2");

    // The package XML found by ls under the host root; the version sits in its first
    // 1000 bytes.
    std::string path;
    ASSERT_EQ(scan("ls " + hostPath("/var/db/esximg/vibs/") + "selkn*.xml 2>/dev/null", "%255s", &path), 1);
    std::ifstream in(path);
    char head[1001] = {};
    in.read(head, 1000);
    const char* start = strstr(head, "<version>");
    ASSERT_NE(start, nullptr);
    const char* end = strstr(start, "</version>");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(start + 9, end), "2.6.5.0-1OEM.800.1.0.20613240");
    EXPECT_EQ(scan("ls " + hostPath("/var/db/esximg/vibs/") + "nosuch*.xml 2>/dev/null", "%255s", &path), -1);

    ASSERT_EQ(scan("esxcfg-module -i vexan 2>/dev/null | grep Version", "%*s %*[^0123456789]%30s", &version), 1);
    EXPECT_EQ(version, "1.15.4.0-1OEM.800.1.0.20613240");
}

TEST_F(HostCommands, ToolDriverLoadListAndUnloadFollowTheHostState) {
    const std::string file = hostPath("/var/log/vmware/kztesxin64e.ko");
    const std::string load = "vmkload_mod " + file;
    // Not installed: no module file, nothing to load.
    EXPECT_NE(exitStatus(load), 0);
    EXPECT_NE(exitStatus("vmkload_mod -l | grep kztesxin64e"), 0);
    EXPECT_NE(exitStatus("esxcli software vib list | grep kztesxin64e"), 0);

    h.host->updateSettings([](hostsim::HostSettings& s) { s.toolDriverInstalled = true; });
    EXPECT_EQ(exitStatus("esxcli software vib list | grep kztesxin64e"), 0);
    EXPECT_NE(exitStatus("vmkload_mod -l | grep kztesxin64e"), 0);
    EXPECT_NE(exitStatus("vmkload_mod -u kztesxin64e"), 0);  // not loaded yet
    EXPECT_EQ(exitStatus(load), 0);
    EXPECT_TRUE(h.host->settings().toolDriverLoaded);
    EXPECT_EQ(exitStatus("vmkload_mod -l | grep kztesxin64e"), 0);
    EXPECT_NE(exitStatus(load), 0);  // already loaded

    h.host->updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 2; });
    EXPECT_NE(exitStatus("vmkload_mod -u kztesxin64e"), 0);
    EXPECT_TRUE(h.host->settings().toolDriverLoaded);
    h.host->updateSettings([](hostsim::HostSettings& s) { s.toolDriverReferences = 0; });
    EXPECT_EQ(exitStatus("vmkload_mod -u kztesxin64e"), 0);
    EXPECT_FALSE(h.host->settings().toolDriverLoaded);
    EXPECT_NE(exitStatus("vmkload_mod -l | grep kztesxin64e"), 0);
}

TEST_F(HostCommands, SecureBootDatabaseListsTheConfiguredCertificates) {
    auto certificates = [&] {
        std::string all;
        FILE* p = KorSeamOpenCommand(
            (hostPath("/usr/lib/vmware/uefi/bin/parseSB") + " -u db 2>/dev/null | grep UEFI").c_str());
        char line[256];
        while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
            all += line;
        }
        if (p != nullptr) {
            KorSeamCloseCommand(p);
        }
        return all;
    };
    std::string both = certificates();
    EXPECT_NE(both.find("UEFI CA 2023"), std::string::npos);
    EXPECT_NE(both.find("UEFI CA 2011"), std::string::npos);
    h.host->updateSettings([](hostsim::HostSettings& s) { s.uefiDb = {"UEFI CA 2011"}; });
    std::string old = certificates();
    EXPECT_EQ(old.find("UEFI CA 2023"), std::string::npos);
    EXPECT_NE(old.find("UEFI CA 2011"), std::string::npos);
    h.host->updateSettings([](hostsim::HostSettings& s) { s.faults["parsesb_fail"] = 1; });
    EXPECT_EQ(certificates(), "");
}

TEST_F(HostCommands, EsxConfNamesEachInterfaceUnderItsDecimalAddress) {
    // Bus 0x5e is 94, bus 0x81 is 129: the patterns "94:00.0" and "129:00.1".
    std::ifstream conf(hostPath("/etc/vmware/esx.conf"));
    std::string line, for5e, for81;
    while (std::getline(conf, line)) {
        EXPECT_LT(line.size(), 128u);
        if (for5e.empty() && line.find("94:00.0") != std::string::npos)
            for5e = line;
        if (for81.empty() && line.find("129:00.1") != std::string::npos)
            for81 = line;
    }
    auto name = [](const std::string& l) {
        size_t at = l.find("vmnic");
        return at == std::string::npos ? std::string() : l.substr(at, l.find('"', at) - at);
    };
    EXPECT_EQ(name(for5e), "vmnic2");
    EXPECT_EQ(name(for81), "vmnic7");
}

TEST_F(HostCommands, ShellIsPlainShAndRealRootLeavesPathAlone) {
    std::string shell;
    ASSERT_EQ(scan("echo $0", "%255s", &shell), 1);
    EXPECT_EQ(shell, "sh");
    KorSeamSetHostRoot("/");
    EXPECT_STREQ(KorSeamHostRoot(), "");
    std::string path;
    ASSERT_EQ(scan("echo $PATH", "%255s", &path), 1);
    EXPECT_EQ(path.find(h.dir), std::string::npos);
}
