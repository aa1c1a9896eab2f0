// The XML inventory and update report, written from device records built in memory: the
// exact document of an inventory and of an update report, functions that did not take part,
// the empty list, character data from the device and the messages file, and failures that
// still leave a whole document. Every document is also checked with xmllint.
//
// The records' functions sit on a simulated host whose PCI buses carry them, so that the
// port numbers and the branding strings come from the access layer as in a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "fault_sweep.h"
#include "host_fixture.h"
#include "inventory/vem_inventory.h"
#include "inventory/xml_report.h"
#include "kor_names.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "support.h"
#include "test_match_host.h"

namespace {

using lumora_test::readFile;

// ---- Family operations the records' table points at ---------------------------------------
VEM_STATUS OromSupported(VEM_DEVICE*, bool* supported) {
    *supported = true;
    return 0;
}
// One answer serves every device-level question the tests switch on: netlist, ID EEPROM, opt-in
// and RO module. A table entry that a test leaves unset keeps the matching element out of the
// document.
bool Supported(VEM_DEVICE*) { return true; }
// The PHY question is asked for a function and not for a device, because the PHY record hangs on
// the function; two ports of one adapter can differ in it.
bool PhySupported(VEM_FUNCTION*) { return true; }
// Extended-security modules 12 (Configuration Metadata), 13 (Netlist), 21 (EMP Image) and
// 23 (Base Configuration).
uint64_t SecurityMask(VEM_DEVICE*, uint32_t index) {
    // The mask has just the bit of the index asked for, so 13 gives 0x2000. The other indexes give
    // 0, and the expected documents have no SREV row for them.
    return index == 12 || index == 13 || index == 21 || index == 23 ? 1ull << index : 0;
}
// Stands in for the partition query in FailuresStillCloseTheDocument, where it keeps the last
// device's port number from being found.
VEM_STATUS PartitionQueryFails(VEM_FUNCTION*, bool*) { return VEM_DEVICE_ERROR; }

// ---- A loaded VPD as the VPD library hands out its parsed fields ----------------------------
struct FakeVpd {
    // A device's EepromModule.Vpd points at one of these. The pointer is untyped and ReadFakeVpd
    // casts it back, so nothing else may be stored there while that reader is installed.
    std::vector<VEM_XML_VPD_FIELD> Fields;
};
VEM_XML_VPD_FIELD Field(uint32_t type, const char* keyword, const char* value, uint8_t checksum = 0) {
    VEM_XML_VPD_FIELD field = {};
    field.Type = type;
    field.Keyword[0] = keyword[0];
    // An empty keyword holds just its terminator at index 0, so reading index 1 would go past the
    // literal. Fields without a keyword therefore get two zero bytes.
    field.Keyword[1] = keyword[0] != '\0' ? keyword[1] : '\0';
    field.Checksum = checksum;
    snprintf(field.Value, sizeof(field.Value), "%s", value);
    return field;
}
VEM_STATUS ReadFakeVpd(void* vpd, uint32_t index, VEM_XML_VPD_FIELD* field) {
    const FakeVpd* fake = static_cast<const FakeVpd*>(vpd);
    // The end of the fields is told by a status and not by a count: with 8 fields, indexes 0 to 7
    // succeed and index 8 gives the no-more-fields value, which ends the walk without being an
    // error.
    if (index >= fake->Fields.size()) {
        return VEM_XML_VPD_NO_MORE_FIELDS;
    }
    *field = fake->Fields[index];
    return 0;
}

// The outcome a device record gives the exit-code checks: its NVM module and whether another
// run will find an update.
bool ReadDeviceOutcome(const void* data, VEM_DEVICE_OUTCOME* outcome) {
    const VEM_DEVICE* device = static_cast<const VEM_DEVICE*>(data);
    // One test puts a null device record on the list, so the reader has to answer false here
    // before it touches the record.
    if (device == nullptr) {
        return false;
    }
    *outcome = VEM_DEVICE_OUTCOME{};
    *VemOutcomeModule(outcome, VEM_MODULE_MASK_NVM) = device->NvmModule.ModuleState;
    outcome->RequiredActions = device->RequiredActions;
    outcome->UpdateAvailable = device->UpdateAvailable;
    return true;
}

// PCI configuration space is little-endian: 0x1E6C at offset 0 is stored as 0x6C, then 0x1E.
void SetPciWord(uint8_t* header, uint32_t offset, uint16_t value) {
    header[offset] = (uint8_t)value;
    header[offset + 1] = (uint8_t)(value >> 8);
}

// Copies as many bytes as the caller lists, so a call must give exactly the six bytes of an
// address.
void SetMac(uint8_t* mac, std::initializer_list<uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), mac); }

// The state of a function that was chosen, opened and found in the configuration. AddDevice uses
// it by default, so a test that wants a function left out passes another state.
constexpr uint32_t kTakesPart = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_IN_CONFIG;

// Runs xmllint on the file; a missing xmllint skips the check (the test's own comparisons
// have run by then).
void ExpectWellFormed(const std::string& path) {
    // GTEST_SKIP returns from this helper alone and the caller goes on. A comparison that failed
    // earlier still makes the test fail.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    // The error stream is joined to the output so that the complaints of xmllint appear in the
    // failure message. The quotes keep a path with blanks in one piece.
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // The output is read to its end before the pipe is closed; otherwise xmllint could block on a
    // full pipe, or be cut off while it still writes.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    // pclose gives the wait status of the command, which is 0 only when xmllint ran to its end and
    // exited with 0.
    EXPECT_EQ(pclose(pipe), 0) << output << "\n" << readFile(path);
}

// The list, the function records and the adapter nodes refer to each other by plain pointers,
// while devices_ and nodes_ own the devices and nodes. Those vectors grow during a test and are
// not emptied, so records from earlier cases of a loop stay valid. The report kind, the two
// readers, the option flags and the messages are global state, which TearDown puts back for the
// next test.
class XmlReport : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        // Two functions on bus 0x18 and one on bus 0x3b, as the records below describe them.
        nlohmann::json functions = nlohmann::json::array();
        int index = 0;
        // These locations and IDs must agree with what AddDevice writes into the nodes. The port
        // numbers and branding strings are looked up on this host by location, while the vendor
        // and device IDs can come from the node's header.
        for (const char* location : {"0000:18:00.0", "0000:18:00.1", "0000:3b:00.0"}) {
            functions.push_back({{"location", location},
                                 {"family", "40g"},
                                 {"driver", "selkn"},
                                 {"device_id", "0x1572"},
                                 {"subsystem_vendor_id", "0x1E6C"},
                                 {"subsystem_id", "0x0001"},
                                 {"revision", "0x02"},
                                 {"interface", "vmnic" + std::to_string(index++)}});
        }
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"selkn"}}, {"driver_versions", {{"selkn", "2.6.5.0"}}}}},
            {"functions", functions}};
        // A fatal failure inside StartOs leaves only that function, so it has to be checked here
        // to stop the set-up as well.
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        VemListInitialize(&list_);
        // Inventory is the starting kind; a test of the update report changes it before it writes
        // the document.
        VemReportKind = VEM_REPORT_INVENTORY;
        _VemSetXmlVpdFieldReader(ReadFakeVpd);
        VemSetDeviceOutcomeReader(ReadDeviceOutcome);
        path_ = tmp_.str() + "/report.xml";
        // The error prefix is part of the log lines that the result-file test searches for, blanks
        // included.
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile((tmp_.str() + "/tool.log").c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        // The entries of the inner lists are released while the devices still exist; the devices
        // themselves go later, together with the fixture's members.
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
            VemListRemoveAllItems(&device->OromModule.Components);
        }
        // This gives back the list's own entries. The devices on it belong to devices_.
        VemListRemoveAllItems(&list_);
        VemReportKind = VEM_REPORT_INVENTORY;
        _VemSetXmlVpdFieldReader(nullptr);
        VemSetDeviceOutcomeReader(nullptr);
        // A KEEP_OROM flag left set would change the option ROM element in later tests.
        VemClearOptionFlags(0xFFFFFFFF);
        VemFreeMessages();
        // The base class goes last because the log file and the report lie in its temporary
        // folder.
        SimulatedHostTest::TearDown();
    }

    // A device on the bus with functions 0..count-1, each in the given state, added to the list.
    VEM_DEVICE* AddDevice(uint8_t bus, int count, uint32_t state = kTakesPart) {
        // The heap object keeps its address when the vector grows, which matters because the list
        // and every function record store this pointer.
        devices_.push_back(std::make_unique<VEM_DEVICE>());
        VEM_DEVICE* device = devices_.back().get();
        *device = VEM_DEVICE{};
        // The assignment above wiped the whole record, so the two inner lists can be initialised
        // only after it.
        VemListInitialize(&device->Functions);
        VemListInitialize(&device->OromModule.Components);
        for (int i = 0; i < count; i++) {
            nodes_.push_back(std::make_unique<BRUN_ADAPTER_NODE>());
            BRUN_ADAPTER_NODE* node = nodes_.back().get();
            *node = BRUN_ADAPTER_NODE{};
            node->Location.Bus = bus;
            // The function number sits in the upper three bits and the device number in the lower
            // five. Function 1 of device 0 is therefore 0x20, not 0x01.
            node->Location.DeviceFunction = (uint8_t)(i << 5);
            uint8_t* header = node->PciConfigSpace;
            // The offsets are those of the standard PCI header: vendor 0, device 2, revision 8,
            // subsystem vendor 44 and subsystem 46. The Instance attributes show the four IDs as
            // four hex digits.
            SetPciWord(header, 0, 0x1E6C);
            SetPciWord(header, 2, 0x1572);
            header[8] = 0x02;
            SetPciWord(header, 44, 0x1E6C);
            SetPciWord(header, 46, 0x0001);
            VEM_FUNCTION function = {};
            function.Node = node;
            function.Device = device;
            function.State = state;
            // The list keeps a copy of the local record. Later changes have to go through
            // FunctionOf, since this variable is gone after the loop turn.
            VemListAddItemData(&device->Functions, &function, sizeof(function));
        }
        // The device's state is derived from its functions, so they all have to be on the list
        // first. A test that changes a function's status afterwards calls this again.
        _VemPropagateDeviceState(device);
        // The device goes on the list by pointer, not as a copy, so tests can go on filling it
        // through the returned pointer. Devices appear in the document in the order they were
        // added.
        VemListAddItem(&list_, device);
        return device;
    }
    static VEM_FUNCTION* FunctionOf(VEM_DEVICE* device, uint32_t index) {
        return (VEM_FUNCTION*)VemListGetItemData(VemListGetItemByIndex(&device->Functions, index));
    }
    // A version packs three numbers with the first one in the lowest byte: 0x000102 is shown as
    // 2.1.0 and 0x050008 as 8.0.5. In the flags, 0x1 marks a component that is on the device and
    // 0x2 one that is in the image, so 0x3 means both.
    static void AddComponent(VEM_DEVICE* device, uint32_t type, uint32_t deviceVersion, uint32_t previousVersion,
                             uint32_t imageVersion, uint32_t flags) {
        VEM_OROM_COMPONENT component = {};
        component.Type = type;
        component.DeviceVersion = deviceVersion;
        component.PreviousVersion = previousVersion;
        component.ImageVersion = imageVersion;
        component.Flags = flags;
        VemListAddItemData(&device->OromModule.Components, &component, sizeof(component));
    }
    static void SetPath(char* path, const char* value) { snprintf(path, VEM_PATH_SIZE, "%s", value); }

    // The branding string of a location, as the access layer gives it, written as the report
    // writes attribute values.
    static std::string Display(uint8_t bus, uint8_t function) {
        KOR_DEVICE_LOCATION location = {};
        location.Bus = bus;
        location.DeviceFunction = (uint8_t)(function << 5);
        char branding[1024] = {};
        // The length goes in as the size of the buffer, and the call may change it.
        uint32_t length = sizeof(branding);
        if (KorGetDeviceBrandingString(location, branding, &length) != KOR_SUCCESS) {
            // If there is no branding string, the expected attribute becomes an empty text and the
            // comparison goes on.
            branding[0] = '\0';
        }
        return Escaped(branding);
    }
    // Uses the report's own writer to build expected text, so a comparison made with it proves
    // which text was chosen and not how it was escaped. The escaping is checked against literal
    // strings in the XmlText test.
    static std::string Escaped(const char* text) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&buffer, &size);
        _VemWriteXmlText(stream, text);
        // The buffer and its size are valid only after the stream is closed or flushed, so they
        // are read below this line. The buffer then belongs to the caller, who frees it.
        fclose(stream);
        std::string result(buffer, size);
        free(buffer);
        return result;
    }

    // Writes the report of the list and gives the document.
    std::string Report(VEM_STATUS expected) {
        // A wrong status is recorded but does not stop the test, so the document is still returned
        // and its comparison can show what went wrong.
        EXPECT_EQ(_VemLogInventoryXml(&list_, path_.c_str()), expected);
        return readFile(path_);
    }

    VEM_LIST list_ = {};
    std::vector<std::unique_ptr<VEM_DEVICE>> devices_;
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
    std::string path_;
};

TEST_F(XmlReport, InventoryOfTwoDevicesShowsEveryModuleAndWritesDeviceTextsAsCharacterData) {
    // The first adapter has every module the report knows and a VPD whose texts hold the
    // characters XML reserves; its PBA does as well.
    VEM_DEVICE* first = AddDevice(0x18, 2);
    // Each entry set here turns on one element of the document. The second adapter leaves the
    // table empty and gets just the NVM element and its addresses.
    VEM_KFO_FUNCTIONS& t = first->KfoFunctions;
    t.VemFuncIsOromSupported = OromSupported;
    t.VemFuncIsNetlistSupported = Supported;
    t.VemFuncIsIdeepromSupported = Supported;
    t.VemFuncIsPhyNvmSupported = PhySupported;
    t.VemFuncIsOptInSupported = Supported;
    t.VemFuncIsRoModuleSupported = Supported;
    t.VemFuncGetMaskForExtendedSecurityModule = SecurityMask;
    snprintf(first->Pba, sizeof(first->Pba), "A<&>\"'-001");
    first->EepromModule.ETrackId = 0x80001234;
    // In an inventory this state becomes update="1". The netlist and the ID EEPROM keep their
    // default state and show update="0".
    first->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    // The state belongs to the option ROM as a whole, so the PXE component also shows update="1"
    // although its flags do not mark it as part of the image.
    first->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    AddComponent(first, 1, 0x000102, 0, 0, 0x1);         // PXE 2.1.0
    AddComponent(first, 6, 0x050008, 0, 0x010009, 0x3);  // EFI 8.0.5, also in the image
    AddComponent(first, 3, 0, 0, 0x000403, 0x2);         // ISCSI, only in the image: not shown
    // The first two numbers are written in decimal and the next two in hex, which gives 3.20.1A.B.
    // The remaining values do not appear in the version.
    first->NetlistModule.NetlistId = {3, 20, 0x1A, 0xB, 0, 0, 2};
    first->IdeepromModule.DeviceVersion = {{1, 2, 3, 4, 5}};
    first->MinSrevRequested = 1;
    // A row asks for an update when its minimum is below its revision: index 12 has minimum 2 and
    // revision 3 and shows update="1". The equal pair 5 and 5 at index 13 shows update="0".
    first->SrevModule.Srev[12] = 3;
    first->SrevModule.MinSrev[12] = 2;
    first->SrevModule.Srev[13] = 5;
    first->SrevModule.MinSrev[13] = 5;
    first->SrevModule.Srev[21] = 1;
    first->SrevModule.MinSrev[21] = 1;
    first->SrevModule.Srev[23] = 1;
    first->SrevModule.MinSrev[23] = 1;
    first->RoModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    FakeVpd vpd;
    // The fields of types 2, 3 and 7 must leave no trace in the document. The byte 0xAE in the
    // identifier string comes out as the UTF-8 pair C2 AE, not as the character reference that
    // _VemWriteXmlText gives for a lone byte, so this text is converted before it is written. The
    // checksum field shows its checksum byte in hex, 5A, in place of a value.
    vpd.Fields = {
        Field(VEM_XML_VPD_STRING, "", "Adapter \xAE <X&Y>"),
        Field(2, "", ""),
        Field(VEM_XML_VPD_READ_ONLY, "PN", "K91258-000"),
        Field(VEM_XML_VPD_READ_ONLY, "SN", "a\"b'c"),
        Field(VEM_XML_VPD_CHECKSUM, "RV", "", 0x5A),
        Field(3, "", ""),
        Field(VEM_XML_VPD_WRITABLE, "V1", "<w>"),
        Field(7, "", ""),
    };
    // The device stores the address of a local variable, so the report has to be written while vpd
    // is in scope.
    first->EepromModule.Vpd = &vpd;
    VEM_PHY phy = {};
    phy.DeviceVersion = {{1, 2, 3, 4, 0}};
    phy.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    VEM_FUNCTION* f0 = FunctionOf(first, 0);
    // Only function 0 gets a PHY. Function 1 still has the PHY element, because support is a
    // matter of the family, but with version "N/A" and update="0".
    f0->Phy = &phy;
    SetMac(f0->LanMac, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    SetMac(f0->SanMac, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    SetMac(f0->AltMac, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // bytes 0 and 0xFF only: not set
    VEM_FUNCTION* f1 = FunctionOf(first, 1);
    SetMac(f1->LanMac, {0x00, 0x11, 0x22, 0x33, 0x44, 0x56});
    // One byte other than 0 and 0xFF is enough for an address to count as set. The SAN address of
    // this function stays all zero and is left out.
    SetMac(f1->AltMac, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01});

    // The second adapter has only what every family shows.
    VEM_DEVICE* second = AddDevice(0x3b, 1);
    second->EepromModule.ETrackId = 0x80000ABC;
    SetMac(FunctionOf(second, 0)->LanMac, {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});

    const std::string document = Report(0);
    // The whole text is compared, so the order of elements, the tabs and the line ends are all
    // fixed here. Bus numbers are written in decimal: 0x18 is 24 and 0x3b is 59. Modules of the
    // adapter are repeated under each of its functions, whereas the PHY and the addresses are the
    // function's own.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DeviceInventory lang=\"en\">\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"24\" dev=\"0\" "
        "func=\"0\" PBA=\"A&lt;&amp;&gt;&quot;&apos;-001\" port_id=\"Port 1 of 2\" display=\"" +
        Display(0x18, 0) +
        "\">\n"
        "\t\t<Module type=\"PXE\" version=\"2.1.0\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"EFI\" version=\"8.0.5\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"Netlist\" version=\"3.20.1A.B\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"ID EEPROM\" version=\"1.2.3.4\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"NVM\" version=\"80001234\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<SREV>\n"
        "\t\t\t<Module type=\"Configuration Metadata\" srev=\"0x3\" minsrev=\"0x2\" update=\"1\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Netlist\" srev=\"0x5\" minsrev=\"0x5\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"EMP Image\" srev=\"0x1\" minsrev=\"0x1\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Base Configuration\" srev=\"0x1\" minsrev=\"0x1\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t</SREV>\n"
        "\t\t<Module type=\"PHY NVM\" version=\"1.2.3.4\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"RO\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<VPD>\n"
        "\t\t\t<VPDField type=\"String\">Adapter \xC2\xAE &lt;X&amp;Y&gt;</VPDField>\n"
        "\t\t\t<VPDField type=\"Readable\" key=\"PN\">K91258-000</VPDField>\n"
        "\t\t\t<VPDField type=\"Readable\" key=\"SN\">a&quot;b&apos;c</VPDField>\n"
        "\t\t\t<VPDField type=\"Checksum\" key=\"RV\">5A</VPDField>\n"
        "\t\t\t<VPDField type=\"Writable\" key=\"V1\">&lt;w&gt;</VPDField>\n"
        "\t\t</VPD>\n"
        "\t\t<MACAddresses>\n"
        "\t\t\t<MAC address=\"001122334455\">\n"
        "\t\t\t</MAC>\n"
        "\t\t\t<SAN address=\"0A0B0C0D0E0F\">\n"
        "\t\t\t</SAN>\n"
        "\t\t</MACAddresses>\n"
        "\t</Instance>\n"
        // The second function of the same adapter: the device's modules again, its own PHY
        // (none) and addresses.
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"24\" dev=\"0\" "
        "func=\"1\" PBA=\"A&lt;&amp;&gt;&quot;&apos;-001\" port_id=\"Port 2 of 2\" display=\"" +
        Display(0x18, 1) +
        "\">\n"
        "\t\t<Module type=\"PXE\" version=\"2.1.0\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"EFI\" version=\"8.0.5\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"Netlist\" version=\"3.20.1A.B\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"ID EEPROM\" version=\"1.2.3.4\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"NVM\" version=\"80001234\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<SREV>\n"
        "\t\t\t<Module type=\"Configuration Metadata\" srev=\"0x3\" minsrev=\"0x2\" update=\"1\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Netlist\" srev=\"0x5\" minsrev=\"0x5\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"EMP Image\" srev=\"0x1\" minsrev=\"0x1\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Base Configuration\" srev=\"0x1\" minsrev=\"0x1\" update=\"0\">\n"
        "\t\t\t</Module>\n"
        "\t\t</SREV>\n"
        "\t\t<Module type=\"PHY NVM\" version=\"N/A\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"RO\" update=\"1\">\n"
        "\t\t</Module>\n"
        "\t\t<VPD>\n"
        "\t\t\t<VPDField type=\"String\">Adapter \xC2\xAE &lt;X&amp;Y&gt;</VPDField>\n"
        "\t\t\t<VPDField type=\"Readable\" key=\"PN\">K91258-000</VPDField>\n"
        "\t\t\t<VPDField type=\"Readable\" key=\"SN\">a&quot;b&apos;c</VPDField>\n"
        "\t\t\t<VPDField type=\"Checksum\" key=\"RV\">5A</VPDField>\n"
        "\t\t\t<VPDField type=\"Writable\" key=\"V1\">&lt;w&gt;</VPDField>\n"
        "\t\t</VPD>\n"
        "\t\t<MACAddresses>\n"
        "\t\t\t<MAC address=\"001122334456\">\n"
        "\t\t\t</MAC>\n"
        "\t\t\t<AltMAC address=\"020000000001\">\n"
        "\t\t\t</AltMAC>\n"
        "\t\t</MACAddresses>\n"
        "\t</Instance>\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"59\" dev=\"0\" "
        "func=\"0\" PBA=\"\" port_id=\"Port 1 of 1\" display=\"" +
        Display(0x3b, 0) +
        "\">\n"
        "\t\t<Module type=\"NVM\" version=\"80000ABC\" update=\"0\">\n"
        "\t\t</Module>\n"
        "\t\t<MACAddresses>\n"
        "\t\t\t<MAC address=\"00AABBCCDDEE\">\n"
        "\t\t\t</MAC>\n"
        "\t\t</MACAddresses>\n"
        "\t</Instance>\n"
        "</DeviceInventory>\n";
    EXPECT_EQ(document, expected);
    ExpectWellFormed(path_);
}

TEST_F(XmlReport, UpdateReportShowsResultsPreviousVersionsAndTheTrailer) {
    // In an update report, a previous version and a Status element take the place of the update
    // attribute.
    VemReportKind = VEM_REPORT_UPDATE;
    // A messages file replaced the success text with one holding reserved characters.
    ASSERT_EQ(_VemSetMessage(VEM_MESSAGES_EXIT_CODES, 0, "Done & \"fine\" <now>"), 0u);

    // The list has one function of this bus, yet the document says "Port 1 of 2": the count comes
    // from the simulated host, which has two functions there.
    VEM_DEVICE* device = AddDevice(0x18, 1);
    VEM_KFO_FUNCTIONS& t = device->KfoFunctions;
    t.VemFuncIsOromSupported = OromSupported;
    t.VemFuncIsNetlistSupported = Supported;
    t.VemFuncIsIdeepromSupported = Supported;
    t.VemFuncIsOptInSupported = Supported;
    t.VemFuncIsRoModuleSupported = Supported;
    t.VemFuncGetMaskForExtendedSecurityModule = SecurityMask;
    // The reboot hint needs this action together with a module that was written, which is the NVM
    // in this test.
    device->RequiredActions = VEM_ACTION_REBOOT;
    device->UpdateAvailable = 1;  // a further staged update waits for the next run
    // The NVM was written; the option ROM and the netlist came with it.
    device->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    device->EepromModule.ETrackId = 0x80002000;
    device->EepromModule.PreviousETrackId = 0x80001000;
    // The option ROM's own state stays unset, and still it gets a Status and its previous version
    // 2.1.0, because it takes over the result of the NVM. The netlist below works the same way.
    AddComponent(device, 1, 0x000203, 0x000102, 0, 0x1);
    device->NetlistModule.NetlistId = {3, 21, 0x1B, 0xC, 0, 0, 2};
    device->NetlistModule.PreviousNetlistId = {3, 20, 0x1A, 0xB, 0, 0, 2};
    // The ID EEPROM failed with the inventory error.
    device->IdeepromModule.ModuleState = {VEM_MODULE_DONE, 0, VEM_INVENTORY_ERROR};
    // The versions are shown even though the module failed; the failure appears only in its
    // Status, with result="Fail" and id 3.
    device->IdeepromModule.DeviceVersion = {{1, 2, 3, 4, 0}};
    device->IdeepromModule.PreviousVersion = {{1, 2, 3, 3, 0}};
    // The four ways a minimum security revision can stand after the run.
    device->MinSrevRequested = 1;
    VEM_SREV_MODULE& srev = device->SrevModule;
    // The opt-in counts as run with result 0, so the rows below that carry a Status say Success.
    // ModulesWrittenWithTheNvmAndModulesLeftAlone leaves this state unset and gets "No update".
    srev.State = VEM_MODULE_DONE;
    srev.SrevResult = 0;
    // Each row leads to its own form. Index 12 shows srev and minsrev without a Status. Index 13
    // shows only the minimum, 0x1. Index 21, now equal to the revision, shows current_minsrev 0x2
    // and previous_minsrev 0x1. Index 23 was raised from 1 to 2 but is still below 3, and shows
    // only minsrev 0x2.
    const uint32_t rows[][4] = {
        // index, previous minimum, minimum, revision
        {12, 2, 2, 2},  // unchanged and equal: no status
        {13, 1, 1, 2},  // unchanged, below the revision
        {21, 1, 2, 2},  // raised to the revision
        {23, 1, 2, 3},  // raised, still below the revision
    };
    for (const auto& row : rows) {
        srev.PreviousMinSrev[row[0]] = row[1];
        srev.MinSrev[row[0]] = row[2];
        srev.Srev[row[0]] = row[3];
    }
    device->RoModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    // The RO version is one number, written in hex with its prefix.
    device->RoModule.DeviceVersion.Parts[0] = 0x1234;
    SetMac(FunctionOf(device, 0)->LanMac, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});

    // The report adds the full stop after a module's message, so the text set above has none of
    // its own.
    const std::string success = "<Status result=\"Success\" id=\"0\">Done &amp; &quot;fine&quot; &lt;now&gt;.</Status>";
    const std::string document = Report(0);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DeviceUpdate lang=\"en\">\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"24\" dev=\"0\" "
        "func=\"0\" PBA=\"\" port_id=\"Port 1 of 2\" display=\"" +
        Display(0x18, 0) +
        "\">\n"
        "\t\t<Module type=\"PXE\" version=\"3.2.0\" previous_version=\"2.1.0\">\n"
        "\t\t\t" +
        success +
        "\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"Netlist\" version=\"3.21.1B.C\" previous_version=\"3.20.1A.B\">\n"
        "\t\t\t" +
        success +
        "\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"ID EEPROM\" version=\"1.2.3.4\" previous_version=\"1.2.3.3\">\n"
        "\t\t\t<Status result=\"Fail\" id=\"3\">" +
        Escaped(VemGetMessage(VEM_MESSAGES_EXIT_CODES, VEM_INVENTORY_ERROR)) +
        ".</Status>\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"NVM\" version=\"80002000\" previous_version=\"80001000\">\n"
        "\t\t\t" +
        success +
        "\n"
        "\t\t</Module>\n"
        "\t\t<SREV>\n"
        "\t\t\t<Module type=\"Configuration Metadata\" srev=\"0x2\" minsrev=\"0x2\">\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Netlist\" minsrev=\"0x1\">\n"
        "\t\t\t\t" +
        success +
        "\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"EMP Image\" current_minsrev=\"0x2\" previous_minsrev=\"0x1\">\n"
        "\t\t\t\t" +
        success +
        "\n"
        "\t\t\t</Module>\n"
        "\t\t\t<Module type=\"Base Configuration\" minsrev=\"0x2\">\n"
        "\t\t\t\t" +
        success +
        "\n"
        "\t\t\t</Module>\n"
        "\t\t</SREV>\n"
        "\t\t<Module type=\"RO\" version=\"0x1234\">\n"
        "\t\t\t" +
        success +
        "\n"
        "\t\t</Module>\n"
        "\t\t<MACAddresses>\n"
        "\t\t\t<MAC address=\"001122334455\">\n"
        "\t\t\t</MAC>\n"
        "\t\t</MACAddresses>\n"
        "\t</Instance>\n"
        "\t<NextUpdateAvailable> 1 </NextUpdateAvailable>\n"
        "\t<RebootRequired> 1 </RebootRequired>\n"
        "\t<PowerCycleRequired> 0 </PowerCycleRequired>\n"
        "</DeviceUpdate>\n";
    EXPECT_EQ(document, expected);
    ExpectWellFormed(path_);
}

// What the option ROM and the netlist show after an NVM update depends on whether they were
// written with it; the SREV element says "No update" when the opt-in did not run.
TEST_F(XmlReport, ModulesWrittenWithTheNvmAndModulesLeftAlone) {
    VemReportKind = VEM_REPORT_UPDATE;
    struct Case {
        const char* name;
        bool keepOrom;     // -P
        uint8_t skipOrom;  // SKIP OROM of the configuration
        uint8_t skipNetlist;
        uint32_t nvmResult;
        const char* orom;
        const char* netlist;
    } cases[] = {
        {"both with the NVM", false, 0, 0, 0,
         "\t\t<Module type=\"PXE\" version=\"3.2.0\" previous_version=\"2.1.0\">\n"
         "\t\t\t<Status result=\"Success\" id=\"0\">",
         "\t\t<Module type=\"Netlist\" version=\"3.21.1B.C\" previous_version=\"3.20.1A.B\">\n"
         "\t\t\t<Status result=\"Success\" id=\"0\">"},
        {"a failed NVM fails both", false, 0, 0, 6,
         "\t\t<Module type=\"PXE\" version=\"3.2.0\" previous_version=\"2.1.0\">\n"
         "\t\t\t<Status result=\"Fail\" id=\"6\">",
         "\t\t<Module type=\"Netlist\" version=\"3.21.1B.C\" previous_version=\"3.20.1A.B\">\n"
         "\t\t\t<Status result=\"Fail\" id=\"6\">"},
        {"option ROM kept", true, 0, 0, 0, "\t\t<Module type=\"PXE\" version=\"3.2.0\">\n\t\t</Module>\n",
         "previous_version=\"3.20.1A.B\">\n\t\t\t<Status result=\"Success\""},
        {"both skipped", false, 1, 1, 0, "\t\t<Module type=\"PXE\" version=\"3.2.0\">\n\t\t</Module>\n",
         "\t\t<Module type=\"Netlist\" version=\"3.21.1B.C\">\n\t\t</Module>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options are global, so the KEEP_OROM of the third case would otherwise still hold in the
        // fourth.
        VemClearOptionFlags(0xFFFFFFFF);
        if (c.keepOrom) {
            VemSetOptionFlags(VEM_OPTION_KEEP_OROM);
        }
        // The devices of earlier cases stay in devices_ until the fixture ends. Emptying their
        // lists and the main list leaves the device added next as the only one in the report.
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
            VemListRemoveAllItems(&device->OromModule.Components);
        }
        VemListRemoveAllItems(&list_);
        VEM_DEVICE* device = AddDevice(0x18, 1);
        device->KfoFunctions.VemFuncIsOromSupported = OromSupported;
        device->KfoFunctions.VemFuncIsNetlistSupported = Supported;
        device->KfoFunctions.VemFuncIsOptInSupported = Supported;
        device->KfoFunctions.VemFuncGetMaskForExtendedSecurityModule = SecurityMask;
        device->MinSrevRequested = 1;
        // A minimum of 1 below revision 2 makes the netlist row one that carries a Status.
        // SrevModule.State is left unset on purpose, so that Status has to say "No update"
        // whatever happened to the NVM.
        device->SrevModule.MinSrev[13] = 1;
        device->SrevModule.Srev[13] = 2;
        // The third value is the result. With 6 here, the option ROM and the netlist both report
        // Fail with id 6, although neither has a state of its own.
        device->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, c.nvmResult};
        // A skipped module keeps its element but loses both the previous version and the Status,
        // as if it had not been part of the run. The KEEP_OROM option does the same to the option
        // ROM alone.
        device->OromModule.Skip = c.skipOrom;
        device->NetlistModule.Skip = c.skipNetlist;
        AddComponent(device, 1, 0x000203, 0x000102, 0, 0x1);
        device->NetlistModule.NetlistId = {3, 21, 0x1B, 0xC, 0, 0, 2};
        device->NetlistModule.PreviousNetlistId = {3, 20, 0x1A, 0xB, 0, 0, 2};

        // The status tells whether the report was written, not how the update went, so it is 0 in
        // the failed case as well.
        const std::string document = Report(0);
        EXPECT_NE(document.find(c.orom), std::string::npos) << document;
        EXPECT_NE(document.find(c.netlist), std::string::npos) << document;
        EXPECT_NE(document.find("\t\t\t<Module type=\"Netlist\" minsrev=\"0x1\">\n"
                                "\t\t\t\t<Status result=\"No update\" id=\"0\">"),
                  std::string::npos)
            << document;
        ExpectWellFormed(path_);
    }
}

// The trailer's reboot and power-cycle hints come from the required actions of devices whose
// modules were written; a power cycle stands for the reboot too.
TEST_F(XmlReport, RebootAndPowerCycleHintsFollowTheWrittenDevices) {
    VemReportKind = VEM_REPORT_UPDATE;
    struct Case {
        uint32_t actions;
        VEM_MODULE_STATE nvm;
        const char* hints;
    } cases[] = {
        {VEM_ACTION_REBOOT,
         {VEM_MODULE_DONE, 0, 0},
         "\t<RebootRequired> 1 </RebootRequired>\n\t<PowerCycleRequired> 0 </PowerCycleRequired>\n"},
        {VEM_ACTION_POWER_CYCLE,
         {VEM_MODULE_DONE, 0, 0},
         "\t<RebootRequired> 0 </RebootRequired>\n\t<PowerCycleRequired> 1 </PowerCycleRequired>\n"},
        {VEM_ACTION_REBOOT | VEM_ACTION_POWER_CYCLE,
         {VEM_MODULE_DONE, 0, 0},
         "\t<RebootRequired> 0 </RebootRequired>\n\t<PowerCycleRequired> 1 </PowerCycleRequired>\n"},
        {VEM_ACTION_REBOOT,
         {VEM_MODULE_DONE, 0, 6},
         "\t<RebootRequired> 0 </RebootRequired>\n\t<PowerCycleRequired> 0 </PowerCycleRequired>\n"},
        {VEM_ACTION_POWER_CYCLE,
         {VEM_MODULE_SKIPPED, 2, 0},
         "\t<RebootRequired> 0 </RebootRequired>\n\t<PowerCycleRequired> 0 </PowerCycleRequired>\n"},
    };
    // An action counts only when the NVM is done with result 0. The same reboot action gives hint
    // 1 with result 0 and hint 0 with result 6, and a skipped module gives none at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "actions " << c.actions << ", NVM state " << c.nvm.State << " result "
                                        << c.nvm.Result);
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
        }
        VemListRemoveAllItems(&list_);
        VEM_DEVICE* device = AddDevice(0x18, 1);
        device->RequiredActions = c.actions;
        device->NvmModule.ModuleState = c.nvm;
        const std::string document = Report(0);
        // The search text runs from the first trailer line to the closing tag, so a further line
        // between the hints would also fail the check.
        EXPECT_NE(document.find("\t<NextUpdateAvailable> 0 </NextUpdateAvailable>\n" + std::string(c.hints) +
                                "</DeviceUpdate>\n"),
                  std::string::npos)
            << document;
    }
}

TEST_F(XmlReport, FunctionsThatDidNotTakePartAndARecoveryModeAdapter) {
    VemReportKind = VEM_REPORT_UPDATE;
    // Bus 0x18: one function without its base driver, one that could not be opened.
    VEM_DEVICE* failed = AddDevice(0x18, 2, VEM_STATE_NOT_INITIALIZED);
    // Only function 0 gets a status of its own and shows id 20. Function 1 has none and falls back
    // to id 8 with the general port error.
    FunctionOf(failed, 0)->Status = VEM_FUNCTION_STATUS_NO_BASE_DRIVER;
    // AddDevice worked out the device's state before this status was set, so it is worked out
    // again.
    _VemPropagateDeviceState(failed);
    // An Instance-level Status writes the message as it is, escaped but without the full stop that
    // a module's Status gets.
    ASSERT_EQ(_VemSetMessage(VEM_MESSAGES_EXIT_CODES, VEM_FUNCTION_STATUS_NO_BASE_DRIVER, "Base driver <none>"), 0u);
    // Bus 0x3b: an adapter in recovery mode whose option ROM is to be written and whose netlist
    // was written; without an open adapter it gives no EEPROM information, so no NVM element.
    VEM_DEVICE* recovery = AddDevice(0x3b, 1, kTakesPart | VEM_STATE_RECOVERY_MODE);
    recovery->KfoFunctions.VemFuncIsOromSupported = OromSupported;
    recovery->KfoFunctions.VemFuncIsNetlistSupported = Supported;
    recovery->RequiredActions = VEM_ACTION_REBOOT;
    // The NVM and the option ROM name the same image file, and the option ROM still waits to be
    // written from it.
    SetPath(recovery->NvmModule.ImagePath, "nvm.bin");
    SetPath(recovery->OromModule.ImagePath, "nvm.bin");
    recovery->OromModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    // The adapter has 2.1.0 and the image 3.2.0. In recovery mode the report shows the image's
    // version, with no previous version and no Status. The EFI component, which exists only in the
    // image, is listed too, as 9.0.1.
    AddComponent(recovery, 1, 0x000102, 0, 0x000203, 0x3);
    AddComponent(recovery, 6, 0, 0, 0x010009, 0x2);
    recovery->NetlistModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    recovery->NetlistModule.NetlistId = {3, 21, 0x1B, 0xC, 0, 0, 2};
    recovery->NetlistModule.PreviousNetlistId = {3, 20, 0x1A, 0xB, 0, 0, 2};

    // Functions that failed do not make the report itself fail; the status is still 0.
    const std::string document = Report(0);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<DeviceUpdate lang=\"en\">\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"24\" dev=\"0\" "
        "func=\"0\" PBA=\"\" port_id=\"Port 1 of 2\" display=\"" +
        Display(0x18, 0) +
        "\">\n"
        "\t\t<Status result=\"Fail\" id=\"20\">Base driver &lt;none&gt;</Status>\n"
        "\t</Instance>\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"24\" dev=\"0\" "
        "func=\"1\" PBA=\"\" port_id=\"Port 2 of 2\" display=\"" +
        Display(0x18, 1) +
        "\">\n"
        "\t\t<Status result=\"Fail\" id=\"8\">An error occurred accessing the port</Status>\n"
        "\t</Instance>\n"
        "\t<Instance vendor=\"1E6C\" device=\"1572\" subdevice=\"0001\" subvendor=\"1E6C\" bus=\"59\" dev=\"0\" "
        "func=\"0\" PBA=\"\" port_id=\"Port 1 of 1\" display=\"" +
        Display(0x3b, 0) +
        "\">\n"
        "\t\t<Module type=\"PXE\" recovery=\"1\" version=\"3.2.0\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"EFI\" recovery=\"1\" version=\"9.0.1\">\n"
        "\t\t</Module>\n"
        "\t\t<Module type=\"Netlist\" recovery=\"1\" version=\"3.21.1B.C\" previous_version=\"3.20.1A.B\">\n"
        "\t\t\t<Status result=\"Success\" id=\"0\">" +
        Escaped(VemGetMessage(VEM_MESSAGES_EXIT_CODES, 0)) +
        ".</Status>\n"
        "\t\t</Module>\n"
        "\t</Instance>\n"
        "\t<NextUpdateAvailable> 0 </NextUpdateAvailable>\n"
        // The recovery adapter asks for its reboot whatever was written.
        "\t<RebootRequired> 1 </RebootRequired>\n"
        "\t<PowerCycleRequired> 0 </PowerCycleRequired>\n"
        "</DeviceUpdate>\n";
    EXPECT_EQ(document, expected);
    ExpectWellFormed(path_);
}

TEST_F(XmlReport, NoDeviceOnTheListIsAStatusLine) {
    // An adapter that was filtered out counts for nothing.
    AddDevice(0x18, 1, VEM_STATE_INITIALIZED | VEM_STATE_NOT_IN_CONFIG);
    // An empty report is a valid one: the failure stands in the document as id 8, while the call
    // itself returns 0.
    EXPECT_EQ(Report(0), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<DeviceInventory lang=\"en\">\n"
                         "\t<Status result=\"Fail\" id=\"8\">No devices on the list.</Status>\n"
                         "</DeviceInventory>\n");
    ExpectWellFormed(path_);
}

// A failure in the last device, or one that ends the walk, still leaves a closed document;
// the status tells the caller what is missing from it.
TEST_F(XmlReport, FailuresStillCloseTheDocument) {
    VemReportKind = VEM_REPORT_UPDATE;
    struct Case {
        const char* name;
        VEM_STATUS status;
        // Applied to the last device after it has been added, so the first device is reported in
        // full before the failure is met.
        std::function<void(VEM_DEVICE* last)> breakIt;
        const char* tail;
    } cases[] = {
        {"the last device's port number cannot be had", VEM_RESULTANT_FILE_ERROR,
         [](VEM_DEVICE* last) { last->KfoFunctions.VemFuncGetNParStatus = PartitionQueryFails; },
         "\t</Instance>\n\t<NextUpdateAvailable> 0 </NextUpdateAvailable>\n"},
        {"a function record of the last device is missing", VEM_STATUS_BAD_PARAMETER,
         [](VEM_DEVICE* last) { VemListAddItem(&last->Functions, nullptr); },
         "\t</Instance>\n\t<NextUpdateAvailable> 0 </NextUpdateAvailable>\n"},
        {"a device record is missing", VEM_INVENTORY_ERROR, [this](VEM_DEVICE*) { VemListAddItem(&list_, nullptr); },
         "\t</Instance>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
        }
        VemListRemoveAllItems(&list_);
        AddDevice(0x18, 1);
        VEM_DEVICE* last = AddDevice(0x3b, 1);
        // The first two cases damage only the last device and the trailer is still written. The
        // third adds a null entry to the device list, which ends the walk: the update hints are
        // missing and the root element closes straight after the last Instance.
        c.breakIt(last);
        const std::string document = Report(c.status);
        const std::string ending =
            std::string(c.tail) +
            (c.status == VEM_INVENTORY_ERROR
                 ? ""
                 : "\t<RebootRequired> 0 </RebootRequired>\n\t<PowerCycleRequired> 0 </PowerCycleRequired>\n") +
            "</DeviceUpdate>\n";
        // A document shorter than the expected ending would make the subtraction below wrap
        // around, and substr would throw.
        ASSERT_GE(document.size(), ending.size()) << document;
        EXPECT_EQ(document.substr(document.size() - ending.size()), ending) << document;
        // The first device's Instance is whole.
        EXPECT_NE(document.find("bus=\"24\""), std::string::npos) << document;
        ExpectWellFormed(path_);
    }
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of the report failing in turn (once, and from then on): each run gives
// back what it took and leaves a whole document. Only the identifier string of the VPD
// needs memory of the report's own: without it the element and its Instance are closed and
// the report fails; a port count that cannot be had shows the port as the only one.
class XmlReportSweep : public XmlReport, public ::testing::WithParamInterface<bool> {};

// The parameter chooses between one failing allocation and all allocations failing from a point
// on. The inventory kind set by the fixture applies, so the root element is DeviceInventory and
// there is no trailer.
TEST_P(XmlReportSweep, EveryAllocationFailingInTurnStillClosesTheDocument) {
    AddDevice(0x18, 1);
    VEM_DEVICE* last = AddDevice(0x3b, 1);
    FakeVpd vpd;
    // The identifier string comes last on purpose. If its allocation fails, the PN field is
    // already written and the expected ending is the same text without the String line.
    vpd.Fields = {Field(VEM_XML_VPD_READ_ONLY, "PN", "K91258-000"), Field(VEM_XML_VPD_STRING, "", "Adapter")};
    last->EepromModule.Vpd = &vpd;

    lumora_test::AllocationFault fault(GetParam());
    lumora_test::SweepScenario scenario;
    // The sweep calls this again for each allocation it makes fail, and every call writes the
    // report to the same path.
    scenario.run = [this] {
        const VEM_STATUS status = _VemLogInventoryXml(&list_, path_.c_str());
        const std::string document = readFile(path_);
        const std::string closing = status == VEM_STATUS_SUCCESS
                                        ? "\t\t\t<VPDField type=\"String\">Adapter</VPDField>\n"
                                          "\t\t</VPD>\n"
                                        : "\t\t\t<VPDField type=\"Readable\" key=\"PN\">K91258-000</VPDField>\n"
                                          "\t\t</VPD>\n"
                                          "\t</Instance>\n"
                                          "</DeviceInventory>\n";
        // Both outcomes are valid, depending on which allocation failed: a lost port count still
        // gives success, a lost identifier string gives the file error.
        EXPECT_TRUE(status == VEM_STATUS_SUCCESS || status == VEM_RESULTANT_FILE_ERROR) << status;
        EXPECT_NE(document.find(closing), std::string::npos) << document;
        // 19 is the length of the closing tag with its line end. The minimum keeps the start
        // position inside a document that is shorter than that.
        EXPECT_EQ(document.substr(document.size() - std::min<size_t>(document.size(), 19)), "</DeviceInventory>\n")
            << document;
        ExpectWellFormed(path_);
        // The status goes back to the sweep, which collects the values that the check below
        // counts.
        return status;
    };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    // Without this check the sweep could pass while no failure had hit the identifier string.
    EXPECT_GT(report.statuses.count(VEM_RESULTANT_FILE_ERROR), 0u) << "the VPD element's allocation was swept";
}

INSTANTIATE_TEST_SUITE_P(Faults, XmlReportSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

TEST_F(XmlReport, AFileThatCannotBeOpenedOrWrittenIsAResultFileError) {
    AddDevice(0x18, 1);
    EXPECT_EQ(_VemLogInventoryXml(&list_, (tmp_.str() + "/missing/report.xml").c_str()), VEM_RESULTANT_FILE_ERROR);
    // The path exists but is a folder, so opening it for writing fails just as the missing folder
    // does.
    EXPECT_EQ(_VemLogInventoryXml(&list_, tmp_.str().c_str()), VEM_RESULTANT_FILE_ERROR);  // a folder
    // A device that takes no byte: the writes fail, which is not a report written.
    EXPECT_EQ(_VemLogInventoryXml(&list_, "/dev/full"), VEM_RESULTANT_FILE_ERROR);
    // A missing list is the caller's mistake and has a status of its own, separate from the file
    // errors.
    EXPECT_EQ(_VemLogInventoryXml(nullptr, path_.c_str()), VEM_STATUS_BAD_PARAMETER);
    // The log is closed first, so that everything written to it is in the file before it is read.
    VemCloseLogFile();
    const std::string log = readFile(tmp_.str() + "/tool.log");
    EXPECT_NE(log.find("Error:   Can't open result file '" + tmp_.str() + "/missing/report.xml'.\n"), std::string::npos)
        << log;
    // Small writes are held in the stream's buffer and reach the device when it is flushed. The
    // failure of /dev/full therefore shows up at the closing of the file, after an open that
    // worked.
    EXPECT_NE(log.find("Error:   Can't close result file.\n"), std::string::npos) << log;
}

// A partitioned port is numbered across the PCI devices of its adapter; the highest number
// doubles (and the port count with it).
TEST_F(XmlReport, PartitionedPortsAreNumberedAcrossTheAdapter) {
    struct Case {
        uint8_t device;
        uint8_t function;
        bool partitioned;
        uint32_t number;
        uint32_t highest;
    } cases[] = {
        {0, 1, false, 1, 1},  // bus 0x18 holds functions 0 and 1
        {0, 1, true, 1, 3},
        {2, 0, true, 16, 1},  // no function of the host at device 2: its highest is 0
    };
    // A partitioned port's number is 8 times its device number plus its function, so device 2
    // function 0 is 16. The highest number becomes twice the count less one: a highest of 1 means
    // 2 ports, doubled to 4, so 3. A highest of 0 means 1 port, doubled to 2, so 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << (int)c.device << " function " << (int)c.function
                                        << (c.partitioned ? " partitioned" : ""));
        for (auto& device : devices_) {
            VemListRemoveAllItems(&device->Functions);
        }
        VemListRemoveAllItems(&list_);
        VEM_DEVICE* device = AddDevice(0x18, 1);
        if (c.partitioned) {
            // The lambda captures nothing, so it can be stored as a plain function pointer in the
            // table. Cases that are not partitioned leave the entry empty.
            device->KfoFunctions.VemFuncGetNParStatus = [](VEM_FUNCTION*, bool* enabled) -> VEM_STATUS {
                *enabled = true;
                return 0;
            };
        }
        VEM_FUNCTION* function = FunctionOf(device, 0);
        // AddDevice put the node at device 0 function 0. The node is moved here, so device 2
        // function 0 becomes 0x02 and device 0 function 1 becomes 0x20.
        function->Node->Location.DeviceFunction = (uint8_t)(c.function << 5 | c.device);
        uint32_t number = 0, highest = 0;
        EXPECT_EQ(_VemGetPciFunction(function, &number), 0u);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(_VemGetMaxPciFunction(function, &highest), 0u);
        EXPECT_EQ(highest, c.highest);
        char portId[64];
        // The func attribute counts from 0 and the port text from 1. The third case gives "Port 17
        // of 2", because its number and the count come from different sources.
        snprintf(portId, sizeof(portId), "func=\"%u\" PBA=\"\" port_id=\"Port %u of %u\"", c.number, c.number + 1,
                 c.highest + 1);
        EXPECT_NE(Report(0).find(portId), std::string::npos) << portId;
    }
}

TEST(XmlText, ReservedCharactersControlsAndForeignBytes) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain K91258-000", "plain K91258-000"},
        {"<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
        {"&amp;", "&amp;amp;"},  // an entity in the data is data
        {"tab\tline\ncr\r", "tab&#x9;line&#xA;cr&#xD;"},
        {"bell\x07"
         "esc\x1B",
         "bell&#xFFFD;esc&#xFFFD;"},
        {"\xC2\xAE \xE2\x84\xA2 \xF0\x9F\x98\x80", "\xC2\xAE \xE2\x84\xA2 \xF0\x9F\x98\x80"},  // UTF-8 kept
        {"\xAE\x99\xFF", "&#xAE;&#x99;&#xFF;"},  // lone bytes are Latin-1 characters
        {"\xC2", "&#xC2;"},                      // a sequence cut by the end
        {"\xC0\xAF", "&#xC0;&#xAF;"},            // an overlong form
        {"\xED\xA0\x80", "&#xED;&#xA0;&#x80;"},  // a surrogate
        {"\xEF\xBF\xBF", "&#xEF;&#xBF;&#xBF;"},  // U+FFFF is no XML character
        {"", ""},
    };
    // Bytes of an invalid sequence are judged one by one and not dropped: ED A0 80 gives three
    // references, so no byte of the device's text is lost.
    for (const Case& c : cases) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&buffer, &size);
        ASSERT_NE(stream, nullptr);
        _VemWriteXmlText(stream, c.text);
        // Closing the stream completes the buffer and its size; the comparison must not come
        // earlier.
        fclose(stream);
        EXPECT_EQ(std::string(buffer, size), c.written) << c.text;
        free(buffer);
    }
}

// ---- Adapters opened through a module -------------------------------------------------------

// What the adapter's EEPROM detection says decides between the NVM and the EPROM element, and
// whether a recovery-mode Instance has an NVM element at all.
struct EepromCase {
    const char* Name;
    uint32_t EepromType;
    // Decides whether function 0 is in recovery mode, which changes the shape of the NVM element
    // as well as its presence.
    bool Recovery;
    const char* Present;  // a Module line the Instance has
    const char* Absent;   // a Module type it has not
};

// These adapters are opened through VemInitializeDevices and not built by hand as in XmlReport,
// since the EEPROM type comes from an open adapter.
class XmlReportOpened : public matchtest::MatchHost, public ::testing::WithParamInterface<EepromCase> {};

TEST_P(XmlReportOpened, TheNvmElementFollowsTheEepromTypeOfTheAdapter) {
    const EepromCase& c = GetParam();
    // The EEPROM type and the recovery function are set before the host starts and the devices are
    // initialised, so that the opened adapter has them from the beginning.
    matchtest::behaviour().EepromType = c.EepromType;
    // 0 names the function that is in recovery mode, and -1 names none.
    matchtest::behaviour().RecoveryFunction = c.Recovery ? 0 : -1;
    ASSERT_NO_FATAL_FAILURE(Start({{"0000:5e:00.0"}}));
    ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
    VEM_DEVICE* device = Device(0);
    // Makes sure the adapter really came up in the mode the case is about; otherwise a matching
    // document would prove nothing.
    ASSERT_EQ((Function(0, 0)->State & VEM_STATE_RECOVERY_MODE) != 0, c.Recovery);
    // Set after initialisation, so that the version in the expected lines is 80001234 whatever the
    // opening of the device stored there.
    device->EepromModule.ETrackId = 0x80001234;
    device->KfoFunctions.VemFuncGetNParStatus = nullptr;  // the module here holds no NVM to read it from
    VemReportKind = VEM_REPORT_INVENTORY;

    const std::string path = tmp_.str() + "/report.xml";
    ASSERT_EQ(_VemLogInventoryXml(&devices_, path.c_str()), 0u);
    const std::string document = readFile(path);
    EXPECT_NE(document.find(c.Present), std::string::npos) << document;
    EXPECT_EQ(document.find(c.Absent), std::string::npos) << document;
    ExpectWellFormed(path);
}

// Outside recovery mode, type 0 gives an EPROM element and type 2 an NVM element, both with an
// update attribute. In recovery mode, types 2 and 3 give an NVM element with recovery="1" and no
// update attribute, and type 1 gives no Module at all. The Name of a case becomes part of the
// test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Types, XmlReportOpened,
    ::testing::Values(EepromCase{"PhysicalEeprom", 0, false,
                                 "\t\t<Module type=\"EPROM\" version=\"80001234\" update=\"0\">\n", "type=\"NVM\""},
                      EepromCase{"ShadowRam", 2, false, "\t\t<Module type=\"NVM\" version=\"80001234\" update=\"0\">\n",
                                 "type=\"EPROM\""},
                      EepromCase{"RecoveryShadowRam", 2, true,
                                 "\t\t<Module type=\"NVM\" recovery=\"1\" version=\"80001234\">\n", "update="},
                      EepromCase{"RecoveryFlashOnly", 3, true,
                                 "\t\t<Module type=\"NVM\" recovery=\"1\" version=\"80001234\">\n", "type=\"EPROM\""},
                      // A recovery adapter with a physical EEPROM shows no NVM element.
                      EepromCase{"RecoveryPhysicalEeprom", 1, true, "\t</Instance>\n", "<Module"}),
    [](const ::testing::TestParamInfo<EepromCase>& info) { return std::string(info.param.Name); });

}  // namespace
