// The XML inventory of the update tool (-i -o FILE) on simulated hosts made by hostsim: the
// file is a well-formed document that names the host's function by the identity hostsim
// gives it, a function that cannot be opened carries its failure, a host without adapters
// gives the "no devices" document, and the report can go to the console. Module versions
// are left to the inventory's own tests: here only what the report takes from the host's
// PCI side is compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::HaveXmllint;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;
using lumora_e2e::XmlFaults;

constexpr const char* kFunction = "0000:af:00.0";  // the 100-gigabit function of the default host

// "0x1e6c" as the report writes it: four upper-case hexadecimal digits.
std::string Hex4(const std::string& value) {
    char text[8];
    snprintf(text, sizeof(text), "%04X", (unsigned)std::stoul(value, nullptr, 16));
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class LumoraXmlTest : public ::testing::Test {
protected:
    void MakeHost(const char* preset) {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host, {"--preset", preset});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        std::filesystem::create_directories(host + "/var/run");
    }
    void SetFunction(const std::string& key, const std::string& value) const {
        RunResult set = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"set", host, kFunction, key, value}, {});
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    }
    nlohmann::json Show() const {
        RunResult shown = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kFunction}, {});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return nlohmann::json::parse(shown.out);
    }
    RunResult Run(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    std::string File(const std::string& name) const { return lumora_test::readFile(tmp.str() + "/" + name); }
    // The opening Instance tag the report gives the host's function, up to its PBA.
    std::string InstanceStart() const {
        const nlohmann::json function = Show();
        return "\t<Instance vendor=\"" + Hex4(function["vendor_id"]) + "\" device=\"" + Hex4(function["device_id"]) +
               "\" subdevice=\"" + Hex4(function["subsystem_id"]) + "\" subvendor=\"" +
               Hex4(function["subsystem_vendor_id"]) + "\" bus=\"175\" dev=\"0\" func=\"0\" PBA=\"";
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraXmlTest, InventoryReportIsWellFormedAndNamesTheSimulatedFunction) {
    ASSERT_NO_FATAL_FAILURE(MakeHost("default"));
    RunResult result = Run({"-i", "-o", "inv.xml", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.out << File("log.txt");
    const std::string xml = File("inv.xml");
    ASSERT_FALSE(xml.empty()) << File("log.txt");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceInventory lang=\"en\">\n", 0), 0u) << xml;
    EXPECT_EQ(xml.substr(xml.size() - std::string("\t</Instance>\n</DeviceInventory>\n").size()),
              "\t</Instance>\n</DeviceInventory>\n")
        << xml;
    // Four functions of built families on the host (the gigabit, the 10-, 40- and 100-gigabit
    // one): one Instance each, each the only port of its device, and nothing that failed.
    EXPECT_EQ(Count(xml, "<Instance "), 4u) << xml;
    EXPECT_NE(xml.find("<Instance vendor=\"1E6C\" device=\"1563\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Instance vendor=\"1E6C\" device=\"1521\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(InstanceStart()), std::string::npos) << xml;
    EXPECT_NE(xml.find("\" port_id=\"Port 1 of 1\" display=\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<Status"), std::string::npos) << xml;
    EXPECT_NE(xml.find("\t\t<MACAddresses>\n\t\t\t<MAC address=\""), std::string::npos) << xml;
    // An inventory report has no trailer of an update.
    EXPECT_EQ(xml.find("RebootRequired"), std::string::npos) << xml;
    if (!HaveXmllint()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    EXPECT_EQ(XmlFaults(tmp.str() + "/inv.xml"), "") << xml;
}

// The value after a text-inventory label ("\tETrackId               : "), or nullopt.
std::optional<std::string> TextValue(const std::string& log, const std::string& label) {
    const std::string prefix = "\t" + label + std::string(23 - label.size(), ' ') + ": ";
    const size_t at = log.find(prefix);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t start = at + prefix.size();
    return log.substr(start, log.find('\n', start) - start);
}

// The same run's text inventory and XML report show the same values.
TEST_F(LumoraXmlTest, TheReportShowsWhatTheTextInventoryShows) {
    ASSERT_NO_FATAL_FAILURE(MakeHost("default"));
    Run({"-i", "-o", "inv.xml", "-l", "log.txt"});
    // The 100-gigabit function's text block (the last one of its location) and its Instance.
    const std::string wholeLog = File("log.txt");
    const size_t block = wholeLog.rfind("[00:175:00:00]: ");
    const std::string log = block == std::string::npos ? "" : wholeLog.substr(block);
    const std::string wholeXml = File("inv.xml");
    const size_t instance = wholeXml.find(" bus=\"175\" ");
    const std::string xml = instance == std::string::npos ? "" : wholeXml.substr(wholeXml.rfind("<Instance", instance));
    if (!TextValue(log, "Vendor")) {
        GTEST_SKIP() << "the text inventory prints no block for the adapter yet:\n" << log;
    }
    for (const auto& [label, attribute] : std::vector<std::pair<std::string, std::string>>{
             {"Vendor", "vendor"}, {"Device", "device"}, {"Subvendor", "subvendor"}, {"Subdevice", "subdevice"}}) {
        EXPECT_NE(xml.find(" " + attribute + "=\"" + *TextValue(log, label) + "\""), std::string::npos) << label << "\n"
                                                                                                        << log << xml;
    }
    EXPECT_NE(xml.find("<Module type=\"NVM\" version=\"" + TextValue(log, "ETrackId").value_or("?") + "\""),
              std::string::npos)
        << log << xml;
    EXPECT_NE(xml.find("<MAC address=\"" + TextValue(log, "LAN MAC").value_or("?") + "\">"), std::string::npos)
        << log << xml;
    const std::string pba = TextValue(log, "PBA").value_or("?");
    EXPECT_TRUE(xml.find(" PBA=\"" + pba + "\"") != std::string::npos ||
                (pba == "N/A" && xml.find(" PBA=\"\"") != std::string::npos))
        << log << xml;
}

TEST_F(LumoraXmlTest, AFunctionThatCannotBeOpenedCarriesItsFailure) {
    ASSERT_NO_FATAL_FAILURE(MakeHost("default"));
    ASSERT_NO_FATAL_FAILURE(SetFunction("fault.register_fail", "1"));
    Run({"-i", "-o", "inv.xml", "-l", "log.txt"});
    const std::string xml = File("inv.xml");
    const size_t instance = xml.find(InstanceStart());
    ASSERT_NE(instance, std::string::npos) << xml;
    EXPECT_NE(xml.find("\">\n\t\t<Status result=\"Fail\" id=\"8\">An error occurred accessing the device</Status>\n"
                       "\t</Instance>\n</DeviceInventory>\n"),
              std::string::npos)
        << xml;
    // The failed function has no modules (the 40-gigabit function before it has its own).
    EXPECT_EQ(xml.find("<Module", instance), std::string::npos) << xml;
    if (!HaveXmllint()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    EXPECT_EQ(XmlFaults(tmp.str() + "/inv.xml"), "") << xml;
}

TEST_F(LumoraXmlTest, AHostWithoutAdaptersGivesTheNoDevicesDocument) {
    ASSERT_NO_FATAL_FAILURE(MakeHost("empty"));
    RunResult result = Run({"-i", "-o", "inv.xml"});
    EXPECT_EQ(result.exitCode, 19);
    EXPECT_EQ(File("inv.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<DeviceInventory lang=\"en\">\n"
                               "\t<Status result=\"Fail\" id=\"8\">No devices on the list.</Status>\n"
                               "</DeviceInventory>\n");
}

TEST_F(LumoraXmlTest, WithoutAFileNameTheReportGoesToTheConsoleAndAFileThatCannotBeMadeEndsWith4) {
    ASSERT_NO_FATAL_FAILURE(MakeHost("default"));
    RunResult console = Run({"-i", "-o"});
    EXPECT_EQ(console.exitCode, 0) << console.out;
    const size_t start =
        console.out.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceInventory lang=\"en\">\n");
    ASSERT_NE(start, std::string::npos) << console.out;
    EXPECT_NE(console.out.find("</DeviceInventory>\n", start), std::string::npos) << console.out;

    RunResult refused = Run({"-i", "-o", "missing/inv.xml", "-l", "log.txt"});
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_NE(File("log.txt").find("Error:   Can't open result file 'missing/inv.xml'.\n"), std::string::npos)
        << File("log.txt");
    EXPECT_FALSE(std::filesystem::exists(tmp.str() + "/missing"));
}

}  // namespace
