// The common report entry of the run: the XML kind writes the XML report to the file the
// front end's generic report slot names (-o), an unknown kind writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "list/vem_list.h"
#include "modules/vem_module_state.h"
#include "run/lumora_run.h"
#include "run/pending_steps.h"
#include "support.h"

namespace {

constexpr const char* kNoDevices = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<DeviceInventory lang=\"en\">\n"
                                   "\t<Status result=\"Fail\" id=\"8\">No devices on the list.</Status>\n"
                                   "</DeviceInventory>\n";

TEST(ReportEntry, TheXmlKindWritesTheReportAndAnUnknownKindNothing) {
    lumora_test::TempDir tmp;
    VEM_LIST devices;
    VemListInitialize(&devices);
    VemReportKind = VEM_REPORT_INVENTORY;

    const std::string direct = tmp.str() + "/direct.xml";
    EXPECT_EQ(VemLogInventory(&devices, direct.c_str(), VEM_REPORT_XML_INVENTORY), 0u);
    EXPECT_EQ(lumora_test::readFile(direct), kNoDevices);

    // The slot the front end calls with the -o file name.
    const std::string slot = tmp.str() + "/slot.xml";
    EXPECT_EQ(LogInventoryGeneric(&devices, slot.c_str()), 0u);
    EXPECT_EQ(lumora_test::readFile(slot), kNoDevices);

    const std::string unknown = tmp.str() + "/unknown.xml";
    EXPECT_EQ(VemLogInventory(&devices, unknown.c_str(), 4), 1u);
    EXPECT_FALSE(std::filesystem::exists(unknown));
}

}  // namespace
