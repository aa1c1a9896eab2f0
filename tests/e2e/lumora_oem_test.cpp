// The update tool's two OEM flows on the default simulated host: the discovery report
// (-oem h -d) line by line, an update driven by a discovery file written by hand (-oem h -u),
// discovery files the tool refuses without writing flash, and the second flow's inventory
// and execution result files (-oem d).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

constexpr const char* k1G = "0000:18:00.0";
constexpr const char* k10G = "0000:3b:00.0";
constexpr const char* k40G = "0000:5e:00.0";
constexpr const char* k100G = "0000:af:00.0";
constexpr const char* kNewEtrack = "0x80020000";

// The package naming the 10-, 40- and 100-gigabit adapters' images.
constexpr const char* kPackage =
    "CONFIG VERSION: 1.27.0\n"
    "BEGIN DEVICE\n\tDEVICENAME: Ten\n\tVENDOR: 1E6C\n\tDEVICE: 1563\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n"
    "\tNVM IMAGE: ten.bin\nEND DEVICE\n"
    "BEGIN DEVICE\n\tDEVICENAME: Hundred\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n"
    "\tNVM IMAGE: hundred.bin\nEND DEVICE\n";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A device element of a hand-written discovery file with one item.
std::string OemDevice(const std::string& devid, const std::string& subdevid, const std::string& bus,
                      const std::string& mac, const std::string& type, const std::string& file,
                      const std::string& action) {
    return "<device>\n<product_id value=\"x\"/>\n<venid value=\"1E6C\"/>\n<devid value=\"" + devid +
           "\"/>\n<subvenid value=\"1E6C\"/>\n<subdevid value=\"" + subdevid +
           "\"/>\n<segment value=\"0000\"/>\n<busnumber value=\"" + bus +
           "\"/>\n<devicenumber value=\"00\"/>\n<funcnumber value=\"00\"/>\n<device_id value=\"vmnic\"/>\n"
           "<macaddress value=\"" +
           mac + "\"/>\n<slotnumber value=\"FFFFFFFF\"/>\n<nictype value=\"\"/>\n<fw_item>\n<type value=\"" + type +
           "\"/>\n<firmware_file value=\"" + file + "\"/>\n<firmware_id value=\"" + file +
           "\"/>\n<version value=\"0.0.0\"/>\n<active_version value=\"0.0.0\"/>\n<action value=\"" + action +
           "\"/>\n<duration value=\"120\"/>\n<takes_effect value=\"deferred\"/>\n<message value=\"\"/>\n"
           "<shared value=\"no\"/>\n</fw_item>\n</device>\n";
}

std::string OemDocument(const std::string& devices) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zq_rom_discovery version=\"2.0.0.0\">\n<type value=\"\"/>\n"
           "<alt_name value=\"\"/>\n<version value=\"\"/>\n<takes_effect value=\"deferred\"/>\n<devices>\n" +
           devices + "</devices>\n</zq_rom_discovery>\n";
}

class LumoraOem : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        const RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        Hostsim({"image", host, k10G, "--same-as-factory", "-o", tmp.str() + "/ten.bin"});
        Hostsim({"image", host, k40G, "--etrack", kNewEtrack, "-o", tmp.str() + "/forty.bin"});
        Hostsim(
            {"image", host, k100G, "--etrack", kNewEtrack, "--nvm-version", "4.50", "-o", tmp.str() + "/hundred.bin"});
        tmp.write("pkg.cfg", kPackage);
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    // The ETrack id of the function's flash as hostsim shows it.
    std::string Etrack(const char* location) const {
        const nlohmann::json shown = nlohmann::json::parse(Hostsim({"show", host, location}).out, nullptr, false);
        return shown.contains("flash") ? shown["flash"].value("etrack", "") : "";
    }
    std::string File(const std::string& name) const { return lumora_test::readFile(tmp.str() + "/" + name); }
    void ExpectWellFormed(const std::string& name) const {
        if (lumora_e2e::HaveXmllint()) {
            EXPECT_EQ(lumora_e2e::XmlFaults(tmp.str() + "/" + name), "") << File(name);
        }
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraOem, DiscoveryReportListsTheMatchedAdaptersLineByLine) {
    // The component file in the working folder gives the package version.
    tmp.write("CP012345.xml", "<?xml version=\"1.0\"?>\n<zqc_package schema=\"1\" kind=\"firmware\">\n"
                              "\t<name>package</name>\n"
                              "\t<version type_of_change=\"minor\" revision=\"A07\" value=\"28.3\"/>\n"
                              "</zqc_package>\n");
    const RunResult run = Lumora({"-oem", "h", "-d", "disc.xml", "-c", "pkg.cfg"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ExpectWellFormed("disc.xml");
    const std::string ten = tmp.str() + "/ten.bin";
    const std::string hundred = tmp.str() + "/hundred.bin";
    auto device = [](const std::string& name, const std::string& devid, const std::string& subdevid,
                     const std::string& bus, const std::string& nic, const std::string& mac, const std::string& type,
                     const std::string& path, const std::string& file, const std::string& version,
                     const std::string& active, const std::string& action) {
        return "\t\t<device>\n\t\t\t<product_id value=\"" + name +
               "\"/>\n\t\t\t<venid value=\"1E6C\"/>\n\t\t\t<devid value=\"" + devid +
               "\"/>\n\t\t\t<subvenid value=\"1E6C\"/>\n\t\t\t<subdevid value=\"" + subdevid +
               "\"/>\n\t\t\t<segment value=\"0000\"/>\n\t\t\t<busnumber value=\"" + bus +
               "\"/>\n\t\t\t<devicenumber value=\"00\"/>\n\t\t\t<funcnumber value=\"00\"/>\n"
               "\t\t\t<device_id value=\"" +
               nic + "\"/>\n\t\t\t<macaddress value=\"" + mac +
               "\"/>\n\t\t\t<slotnumber value=\"FFFFFFFF\"/>\n\t\t\t<nictype value=\"" + type +
               "\"/>\n\t\t\t<fw_item>\n\t\t\t\t<type value=\"NVM\"/>\n\t\t\t\t<firmware_id value=\"" + path +
               "\"/>\n\t\t\t\t<firmware_file value=\"" + file + "\"/>\n\t\t\t\t<version value=\"" + version +
               "\"/>\n\t\t\t\t<active_version value=\"" + active + "\"/>\n\t\t\t\t<action value=\"" + action +
               "\"/>\n\t\t\t\t<duration value=\"120\"/>\n\t\t\t\t<takes_effect value=\"deferred\"/>\n"
               "\t\t\t\t<message value=\"\"/>\n"
               "\t\t\t\t<shared value=\"no\"/>\n\t\t\t</fw_item>\n\t\t</device>\n";
    };
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zq_rom_discovery version=\"2.0.0.0\">\n"
        "\t<type value=\"\"/>\n\t<alt_name value=\"OEM Firmware Utility for VMware\"/>\n"
        "\t<version value=\"28.3A07\"/>\n\t<takes_effect value=\"deferred\"/>\n\t<devices>\n" +
        device("Ethernet Controller 10G", "1563", "0001", "3B", "vmnic1", "02003B000001", "OSTRA_10GB_NIC", "ten.bin",
               "ten.bin", "0.0.80001563", "0.0.80001563", "rewrite") +
        device("Ethernet Controller 100G for QSFP", "1592", "0002", "AF", "vmnic3", "0200AF000003", "OSTRA_100GB_NIC",
               "hundred.bin", "hundred.bin", "0.0.80020000", "0.0.80018A5C", "upgrade") +
        "\t</devices>\n</zq_rom_discovery>\n";
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(File("disc.xml"));
    ASSERT_EQ(got.size(), want.size()) << File("disc.xml");
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
}

// Another driver holds the gigabit adapter's memory: the generic opening ends with 26, the
// first OEM flow's own opening (without the base-driver access bits) reaches the adapter, and
// its discovery report, read back as the discovery file, drives the update.
TEST_F(LumoraOem, CustomizedBringUpReachesAnAdapterWhoseMemoryIsHeldElsewhere) {
    Hostsim({"image", host, k1G, "--eep", "-o", tmp.str() + "/one.eep"});
    tmp.write("one.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: One\n\tVENDOR: 1E6C\n\tDEVICE: 1521\n"
                         "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: one.eep\nEND DEVICE\n");
    Hostsim({"set", host, k1G, "fault.memory_bar_exclusive", "1"});

    const RunResult generic = Lumora({"-i", "-c", "one.cfg", "-l"});
    EXPECT_EQ(generic.exitCode, 26) << generic.out;
    EXPECT_NE(generic.out.find("cannot be updated due to inaccessible device memory."), std::string::npos)
        << generic.out;

    const RunResult discovery = Lumora({"-oem", "h", "-d", "disc.xml", "-c", "one.cfg", "-l"});
    ASSERT_EQ(discovery.exitCode, 0) << discovery.out;
    EXPECT_EQ(discovery.out.find("Cannot initialize port"), std::string::npos) << discovery.out;
    ExpectWellFormed("disc.xml");
    const std::string report = File("disc.xml");
    EXPECT_NE(report.find("\t\t\t<macaddress value=\"020018000000\"/>\n"), std::string::npos) << report;
    const std::string versionLine = "\t\t\t\t<version value=\"0.0.";
    const size_t at = report.find(versionLine);
    ASSERT_NE(at, std::string::npos) << report;
    const std::string etrack = report.substr(at + versionLine.size(), 8);
    EXPECT_NE(report.find("\t\t\t\t<action value=\"upgrade\"/>\n"), std::string::npos) << report;

    const RunResult update = Lumora({"-oem", "h", "-u", "disc.xml", "-c", "one.cfg", "-l"});
    EXPECT_EQ(update.exitCode, 0) << update.out;
    EXPECT_NE(update.out.find("EEPROM update successful."), std::string::npos) << update.out;
    Hostsim({"power-cycle", host});
    const RunResult inventory = Lumora({"-oem", "h", "-i", "-c", "one.cfg", "-l"});
    EXPECT_NE(inventory.out.find("ETrackId               : " + etrack), std::string::npos) << etrack << inventory.out;
}

TEST_F(LumoraOem, HandWrittenDiscoveryFileUpdatesTheAdaptersItNames) {
    const std::string mac100 = nlohmann::json::parse(Hostsim({"show", host, k100G}).out)["mac_address"];
    const std::string before40 = Etrack(k40G);
    // The run opens only the adapters its package names.
    tmp.write("pkg.cfg", std::string(kPackage) +
                             "BEGIN DEVICE\n\tDEVICENAME: Forty\n\tVENDOR: 1E6C\n\tDEVICE: 1572\n\tSUBVENDOR: 1E6C\n"
                             "\tSUBDEVICE: 0001\n\tNVM IMAGE: forty.bin\nEND DEVICE\n");
    tmp.write("disc.xml",
              OemDocument(OemDevice("1592", "0002", "AF", "0200AF000003", "NVM", "hundred.bin", "upgrade") +
                          OemDevice("1572", "0001", "5E", "02005E000002", "SingleNVMVer", "forty.bin", "skip")));
    const RunResult run = Lumora({"-oem", "h", "-u", "disc.xml", "-c", "pkg.cfg", "-l"});
    // A reboot still needed (and nothing to update on the next run) ends as a success.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Inventory file read.\n"), std::string::npos) << run.out;
    Hostsim({"power-cycle", host});
    EXPECT_EQ(Etrack(k100G), kNewEtrack);
    EXPECT_EQ(Etrack(k40G), before40);  // named with "skip"
    EXPECT_EQ(nlohmann::json::parse(Hostsim({"show", host, k100G}).out)["mac_address"], mac100);
    const RunResult inventory = Lumora({"-i", "-l"});
    EXPECT_NE(inventory.out.find("ETrackId               : 80020000"), std::string::npos) << inventory.out;
}

TEST_F(LumoraOem, RefusedDiscoveryFilesEndWithFourAndWriteNoFlash) {
    const std::string good = OemDevice("1592", "0002", "AF", "0200AF000003", "NVM", "hundred.bin", "upgrade");
    std::string noMac = good;
    noMac.erase(noMac.find("<macaddress"), noMac.find("<slotnumber") - noMac.find("<macaddress"));
    struct Case {
        const char* Name;
        std::string Text;
        std::string Log;
    };
    const Case cases[] = {
        {"missing element", OemDocument(noMac), "Keyword '<macaddress' is required."},
        {"duplicate device", OemDocument(good + good), "is listed twice in the discovery file."},
        {"not XML", "BEGIN DEVICE\nEND DEVICE\n", ""},
    };
    const std::string before = Etrack(k100G);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        tmp.write("bad.xml", c.Text);
        const RunResult run = Lumora({"-oem", "h", "-u", "bad.xml", "-c", "pkg.cfg", "-l"});
        EXPECT_EQ(run.exitCode, 4) << run.out;
        EXPECT_NE(run.out.find(c.Log), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("update started"), std::string::npos) << run.out;
        Hostsim({"power-cycle", host});
        EXPECT_EQ(Etrack(k100G), before);
    }
}

TEST_F(LumoraOem, SecondFlowWritesInventoryAndExecutionFiles) {
    ASSERT_EQ(Lumora({"-oem", "d", "-i", "-o", "inv.xml"}).exitCode, 0);
    ExpectWellFormed("inv.xml");
    const std::string inventory = File("inv.xml");
    EXPECT_EQ(inventory.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SVMInventory lang=\"en\">\n", 0), 0u)
        << inventory;
    EXPECT_NE(inventory.find("\t<Device vendorID=\"1E6C\" deviceID=\"1592\" subVendorID=\"1E6C\" subDeviceID=\"0002\" "
                             "bus=\"175\" device=\"0\" function=\"0\" display=\"Ethernet Controller 100G for QSFP\">\n"
                             "\t\t<Application componentType=\"FRMW\" version=\""),
              std::string::npos)
        << inventory;
    EXPECT_NE(inventory.find("deviceID=\"1521\""), std::string::npos) << inventory;
    EXPECT_NE(inventory.find("minsrev=\""), std::string::npos) << inventory;

    // The exit-code texts come from a messages file, user input: they are escaped.
    tmp.write("msg.txt", "MESSAGES VERSION: 1.1.0\nBEGIN ERRORS\n  VEM_SUCCESS: All <&\"'> done\nEND ERRORS\n");
    const RunResult update = Lumora({"-oem", "d", "-u", "-c", "pkg.cfg", "-o", "exec.xml", "-messages", "msg.txt"});
    EXPECT_EQ(update.exitCode, 0) << update.out;
    ExpectWellFormed("exec.xml");
    const std::string execution = File("exec.xml");
    EXPECT_NE(execution.find("<SVMExecution lang=\"en\">\n"), std::string::npos) << execution;
    EXPECT_NE(execution.find("\t\t\t<SPStatus result=\"true\">\n"
                             "\t\t\t\t<Message id=\"0\">All &lt;&amp;&quot;&apos;&gt; done</Message>\n"),
              std::string::npos)
        << execution;
    EXPECT_NE(execution.find("\t<RebootRequired>1</RebootRequired>\n</SVMExecution>\n"), std::string::npos)
        << execution;
}

}  // namespace
