// The VPD module on a device record over a small fake adapter: the VPD kept as a PFA TLV (also
// in the simulated factory image), the verification of the EEPROM map's overwritten fields,
// the map's VPD overwrite into an image, the adapter's VPD load check, and the VPD rule's
// coverage measured by the VPD library.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "vosk_mac_types.h"
#include "../zor/vpd_fixtures.h"
#include "../zor/zor_adapter_fixture.h"
#include "devices/vem_device.h"
#include "fault_sweep.h"
#include "host_fixture.h"
#include "messages/vem_messages.h"
#include "log/vem_log.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_vpd.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "support.h"
#include "test_preserve_fixture.h"
#include "inventory/xml_report.h"
#include "vpd/vem_vpd.h"

using namespace vpdtest;
using preserve_test::Image;

namespace {

constexpr uint32_t kPfa = 0x100;
// Lies above kPfa, and like it counts words, not bytes.
constexpr uint32_t kImageVpd = 0x200;  // where the images keep their VPD (word 0x2F)

// The family's VPD location in an image: its word 0x2F.
VEM_STATUS VpdOffsetFromWord2F(VEM_DEVICE*, VEM_IMAGE_HANDLE* image, uint32_t* offset) {
    uint16_t pointer = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, VPD_POINTER_WORD, &pointer);
    if (status != 0)
        return status;
    // Both 0 and 0xFFFF count as a pointer that is not set. The caller then gets 110 and the
    // offset is left unwritten; verification and overwrite treat such an image as one without a
    // VPD, not as an error.
    if (pointer == 0 || pointer == 0xFFFF)
        return 110;
    *offset = pointer;
    return 0;
}

using Tlvs = std::vector<std::pair<uint16_t, std::vector<uint16_t>>>;

// Links an adapter node, a function and a device record by hand over the word array nvm.words.
// Tests change those words directly, also after the adapter is open, and the module reads them
// through the handle.
class VpdModuleTest : public zortest::ZorAdapterTest {
protected:
    void SetUp() override {
        // Taken before anything is opened, so that the comparison at the end of TearDown covers
        // the adapter, the log and the VPD buffer.
        baseline = lumora_test::OutstandingAllocations();
        nvm.words.assign(0x1000, 0xFFFF);
        open(0x45, KOR_TREMIX_MODULE_ID);
        logPath = dir.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        // The inventory test searches the log for trace messages, so tracing has to be on.
        VemSetDebugMask(VEM_DEBUG_TRACE);
        node.AdapterHandle = handle;
        function.Node = &node;
        function.Device = device.get();
        device->CurrentFunction = &function;
        // The device record is not filled from a family table here, so the two operations the VPD
        // module needs are set by hand.
        device->KfoFunctions.VemFuncPfaGetVpdModuleDescriptor = _VemDualBankPfaGetVpdModuleDescriptor;
        device->KfoFunctions.VemFuncGetVpdOffsetFromBuffer = VpdOffsetFromWord2F;
    }
    void TearDown() override {
        // The buffer hangs off the record by a plain pointer, so deleting the record would not
        // free it. It has to go before the allocation count is compared, which is why that check
        // is the last step.
        _VemFreeDeviceVpd(device.get());
        VemSetDebugMask(0);
        VemCloseLogFile();
        zortest::ZorAdapterTest::TearDown();
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }
    std::string Log() {
        // Closing the file first makes sure that everything written is in it before it is read; it
        // is then opened again so that the test can go on logging.
        VemCloseLogFile();
        std::string text = lumora_test::readFile(logPath);
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemOpenLogFile(logPath.c_str());
        return text;
    }
    // The adapter's PFA at word 0x100: its length word, then the TLVs.
    void Pfa(const Tlvs& tlvs, int lengthAdjust = 0) {
        nvm.words[VEM_VPD_PFA_POINTER_WORD] = kPfa;
        // The first TLV follows the length word, and each one takes two words for type and size
        // plus its data.
        uint32_t at = kPfa + 1;
        for (const auto& [type, data] : tlvs) {
            nvm.words[at] = type;
            nvm.words[at + 1] = (uint16_t)data.size();
            std::copy(data.begin(), data.end(), nvm.words.begin() + at + 2);
            at += 2 + (uint32_t)data.size();
        }
        // The length counts its own word. One TLV with three data words ends at 0x106, so the
        // length is 6. A negative adjustment makes the area end inside the last TLV without
        // changing the TLV itself.
        nvm.words[kPfa] = (uint16_t)((int)(at - kPfa) + lengthAdjust);
    }
    // A device VPD loaded from bytes into the device record.
    void DeviceVpd(const Bytes& bytes) {
        const auto words = ToWords(bytes);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), _VemGetDeviceVpd(device.get())), 0u);
    }
    static void PutVpd(Image& image, const Bytes& bytes, uint32_t at = kImageVpd) {
        // Sets the pointer together with the data, so VpdOffsetFromWord2F finds what is written
        // here. Tests that want a missing or blank VPD write the pointer word themselves.
        image.set(VPD_POINTER_WORD, (uint16_t)at);
        const auto words = ToWords(bytes);
        for (size_t i = 0; i < words.size(); ++i)
            image.set(at + (uint32_t)i, words[i]);
    }
    // The VPD an image holds, parsed.
    static std::unique_ptr<VPD_BUFFER> ImageVpd(Image& image, uint32_t at = kImageVpd) {
        auto vpd = std::make_unique<VPD_BUFFER>();
        // Reads a fixed window of 128 words, the 256 bytes that the overwrite allows for a VPD,
        // whatever the real length is. The parser finds the end by itself.
        std::vector<uint16_t> words(128);
        for (uint32_t i = 0; i < words.size(); ++i)
            words[i] = image.get(at + i);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_EQ(LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), vpd.get()), 0u);
        return vpd;
    }
    // Returns a marker text for a field that is not found, so a test can state absence with the
    // same comparison it uses for values. The identifier string has no keyword and is asked for
    // with null.
    static std::string Text(VPD_BUFFER* vpd, uint32_t type, const char* keyword) {
        VPD_FIELD field = {};
        return FindVPDField(vpd, type, keyword, &field) == 0 ? std::string((const char*)field.Data) : "<absent>";
    }

    // Declared in the fixture so that the record outlives the test body and TearDown can still
    // free the VPD attached to it.
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    BRUN_ADAPTER_NODE node{};
    VEM_FUNCTION function{};
    lumora_test::TempDir dir;
    std::string logPath;
    int64_t baseline = 0;
};

// ---- The VPD in the PFA ---------------------------------------------------------------------------

TEST_F(VpdModuleTest, InventoryOfThePfaVpdSetsTheVpdState) {
    VpdLayout layout;
    layout.ReadOnly = {{"PN", "K91258-000"}, {"V0", "FFV1.2.3"}};
    const auto good = ToWords(BuildVpd(layout));
    Bytes badSum = BuildVpd(layout);
    // The identifier has a 3-byte header, as have the read-only section and the field. With the
    // default 16-character identifier the index is 3 + 16 + 3 + 3 = 25. Flipping 0x20 turns the K
    // into k: the structure still parses and just the checksum no longer fits.
    badSum[3 + layout.Id.size() + 3 + 3] ^= 0x20;  // the first character of PN
    const std::vector<uint16_t> others = {1, 2, 3};
    // The rows separate two outcomes. A missing TLV, a missing PFA and a blank VPD count as no
    // VPD, while a wrong size, an overrun, a bad checksum or a missing descriptor operation count
    // as an invalid one.
    const struct {
        const char* name;
        Tlvs tlvs;
        int lengthAdjust;
        uint16_t pointer;
        bool descriptor;
        uint32_t state;
        const char* trace;
    } rows[] = {
        {"a valid VPD", {{0x10F, others}, {0x2F, good}}, 0, kPfa, true, VEM_VPD_STATE_VALID, ""},
        {"no VPD TLV", {{0x10F, others}, {0x130, others}}, 0, kPfa, true, VEM_VPD_STATE_NONE, "VPD was not found"},
        {"no PFA", {{0x2F, good}}, 0, 0x7FFF, true, VEM_VPD_STATE_NONE, "VPD was not found"},
        {"a blank VPD",
         {{0x2F, std::vector<uint16_t>(32, 0xFFFF)}},
         0,
         kPfa,
         true,
         VEM_VPD_STATE_NONE,
         "LoadVPDFromBuffer warning"},
        {"513 words",
         {{0x2F, std::vector<uint16_t>(513, 0)}},
         0,
         kPfa,
         true,
         VEM_VPD_STATE_INVALID,
         "VPD size incorrect - 0x201 words"},
        {"an empty TLV", {{0x2F, {}}}, 0, kPfa, true, VEM_VPD_STATE_INVALID, "VPD size incorrect - 0x0 words"},
        {"a TLV past the PFA",
         {{0x10F, others}, {0x2F, good}},
         -4,
         kPfa,
         true,
         VEM_VPD_STATE_INVALID,
         "runs past the PFA"},
        {"a wrong checksum", {{0x2F, ToWords(badSum)}}, 0, kPfa, true, VEM_VPD_STATE_INVALID, "VPD checksum incorrect"},
        {"no descriptor", {{0x2F, good}}, 0, kPfa, false, VEM_VPD_STATE_INVALID, "_VemPfaGetVpdModuleDescriptor error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        nvm.words.assign(0x1000, 0xFFFF);
        Pfa(row.tlvs, row.lengthAdjust);
        // Has to follow Pfa(), which sets this word to kPfa and would otherwise undo the row's
        // pointer.
        nvm.words[VEM_VPD_PFA_POINTER_WORD] = row.pointer;
        device->KfoFunctions.VemFuncPfaGetVpdModuleDescriptor =
            row.descriptor ? _VemDualBankPfaGetVpdModuleDescriptor : nullptr;
        // The old status and version are replaced by values no row expects, so a match shows that
        // this inventory wrote them.
        device->EepromModule.VpdStatus = 7;
        device->EepromModule.FamilyVersion[0] = 0;
        // The inventory reports success in every row, damaged VPDs included; the state and the log
        // are the only places where the problem shows.
        EXPECT_EQ(_VemInventoryVpdFromPfa(device.get()), 0u);
        EXPECT_EQ(device->EepromModule.VpdStatus, row.state);
        const std::string log = Log();
        // The empty trace of the valid row is found in any log, so that row makes no claim about
        // the text.
        EXPECT_NE(log.find(row.trace), std::string::npos) << log;
        // Compares two conditions, so the warning must appear for the invalid state and must be
        // missing for the other two.
        EXPECT_EQ(log.find("Warning: VPD is not valid.") != std::string::npos, row.state == VEM_VPD_STATE_INVALID)
            << log;
        if (row.state == VEM_VPD_STATE_VALID) {
            auto* vpd = static_cast<VPD_BUFFER*>(device->EepromModule.Vpd);
            EXPECT_EQ(Text(vpd, VPD_FIELD_READ_ONLY, "PN"), "K91258-000");
            // The numbers come from the V0 field: FFV1.2.3 gives 1 at index 0 and 3 at index 2.
            EXPECT_EQ(device->EepromModule.FamilyVersion[0], 1);
            EXPECT_EQ(device->EepromModule.FamilyVersion[2], 3);
            EXPECT_EQ(_VemVpdGetSize(vpd), BuildVpd(layout).size());
        }
    }
    EXPECT_EQ(_VemInventoryVpdFromPfa(nullptr), VEM_STATUS_BAD_PARAMETER);
    // Without a buffer to load into, the loader answers with its own failed code and not with the
    // bad parameter status that the inventory gives.
    EXPECT_EQ(_VemLoadVpdFromPfa(device.get(), nullptr), VEM_VPD_PFA_FAILED);
}

// The simulated adapter's factory shadow RAM carries a VPD the module loads from its PFA.
TEST_F(VpdModuleTest, TheSimulatedFactoryPfaCarriesAValidVpd) {
    hostsim::vexa::FactoryImageOptions options;
    options.mac = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xC0};
    const std::vector<uint16_t> shadowRam = hostsim::vexa::buildShadowRam(options);
    // Replaces all words at once, including the pointer to the PFA, so nothing from the fixture's
    // blank contents is left.
    nvm.words.assign(shadowRam.begin(), shadowRam.end());
    ASSERT_EQ(_VemLoadVpdFromPfa(device.get(), _VemGetDeviceVpd(device.get())), VEM_VPD_PFA_LOADED) << Log();
    auto* vpd = static_cast<VPD_BUFFER*>(device->EepromModule.Vpd);
    EXPECT_EQ(Text(vpd, VPD_FIELD_STRING, nullptr), hostsim::vexa::kVpdIdentifier);
    EXPECT_EQ(Text(vpd, VPD_FIELD_READ_ONLY, "PN"), options.pba);
    // The serial number is the MAC address set above, written as twelve upper-case hex digits
    // without separators.
    EXPECT_EQ(Text(vpd, VPD_FIELD_READ_ONLY, "SN"), "001B21AABBC0");
    EXPECT_EQ(CheckVPDChecksum(vpd), VPD_SUCCESS);
}

// ---- Verification against the EEPROM map -----------------------------------------------------------

struct MapList {
    // Owns the list for the length of a test: the items are released when the object goes out of
    // scope, which the allocation count in TearDown depends on.
    VEM_LIST list{};
    MapList() { VemListInitialize(&list); }
    ~MapList() { VemListRemoveAllItems(&list); }
    // A null text means that the map gives no value of its own, and an overwrite then takes the
    // value from the reference image.
    MapList& add(uint32_t section, uint32_t access, const char* keyword, const char* text = nullptr) {
        VEM_NVMMAP_RECORD record = {};
        record.Id = section;
        record.Type = VEM_NVMMAP_RECORD_VPD;
        record.Vpd.Access = access;
        snprintf(record.Vpd.Keyword, sizeof record.Vpd.Keyword, "%s", keyword);
        // Only the pointer is stored, so the text must stay alive as long as the list is used. The
        // record itself is a local, handed over by its bytes.
        record.Vpd.Text = const_cast<char*>(text);
        VemListAddItemData(&list, &record, sizeof record);
        return *this;
    }
};

TEST_F(VpdModuleTest, VerificationComparesTheOverwrittenFields) {
    VpdLayout deviceLayout;
    deviceLayout.HasVpdw = true;
    deviceLayout.ReadWrite = {{"V1", "same"}};
    // The image starts as a copy, so V1 is equal on both sides. PN repeats the default value that
    // the device has, which leaves SN as the only field that differs.
    VpdLayout imageLayout = deviceLayout;
    imageLayout.ReadOnly = {{"PN", "K91258-000"}, {"SN", "OTHER"}};
    // Read access looks in the read-only section alone, so V1, which is read-write, counts as
    // absent there, and the walk ends before it reaches the differing SN. Read-write access
    // accepts either section and gives another code when both fail. An entry outside the overwrite
    // section is ignored even though its SN differs.
    const struct {
        const char* name;
        std::vector<std::tuple<uint32_t, uint32_t, const char*>> entries;  // section, access, keyword
        VEM_STATUS status;
        const char* log;
    } rows[] = {
        {"no overwrite entries", {{VEM_NVMMAP_ID_PRESERVE, VEM_VPD_READ, "SN"}}, 0, ""},
        {"equal", {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "PN"}}, 0, ""},
        {"different",
         {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "SN"}},
         VEM_VPD_FIELD_DIFFERS,
         "Device VPD field doesn't match image field [Device: Key=SN, Value='A1B2C3D4E5F6', Image: Key=SN, "
         "Value='OTHER']."},
        {"absent stops the walk",
         {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "V1"}, {VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "SN"}},
         VEM_VPD_FIELD_ABSENT,
         "Cannot find VPD field 'V1'."},
        {"either section, found read-write", {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ_WRITE, "V1"}}, 0, ""},
        {"either section, found nowhere",
         {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ_WRITE, "V7"}},
         VEM_VPD_IMAGE_UNREADABLE,
         "Warning: Cannot find VPD field 'V7'."},
        {"ALL is not compared", {{VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_ALL, ""}}, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Device and image are built again for each row, so no row depends on what the one before
        // did.
        DeviceVpd(BuildVpd(deviceLayout));
        Image image(0x400);
        PutVpd(image, BuildVpd(imageLayout));
        MapList map;
        for (const auto& [section, access, keyword] : row.entries)
            map.add(section, access, keyword);
        EXPECT_EQ(_VemVerifyVpd(device.get(), &map.list, image.h()), row.status);
        const std::string log = Log();
        EXPECT_NE(log.find(row.log), std::string::npos) << log;
    }
}

TEST_F(VpdModuleTest, VerificationOfAnImageWithoutUsableVpd) {
    DeviceVpd(BuildVpd());
    MapList map;
    map.add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "PN");
    Image noVpd(0x400);
    // The location lookup answers 110 for this pointer, and verification turns that into a message
    // and success, since there is nothing to compare.
    noVpd.set(VPD_POINTER_WORD, 0xFFFF);
    EXPECT_EQ(_VemVerifyVpd(device.get(), &map.list, noVpd.h()), 0u);
    EXPECT_NE(Log().find("VPD pointer is not set."), std::string::npos);
    Image blank(0x400);
    blank.set(VPD_POINTER_WORD, kImageVpd);
    // 128 words cover the whole 256-byte VPD area, so no part of it looks like data.
    for (uint32_t i = 0; i < 128; ++i)
        blank.set(kImageVpd + i, 0xFFFF);
    EXPECT_EQ(_VemVerifyVpd(device.get(), &map.list, blank.h()), 0u);
    EXPECT_NE(Log().find("Warning: VPD module in the image is blank."), std::string::npos);
    Image damaged(0x400);
    // The tag 0x82 opens an identifier whose length bytes 0x40 and 0 announce 64 bytes, while a
    // single character follows. Unlike a blank or missing VPD, this one is an error.
    PutVpd(damaged, {0x82, 0x40, 0, 'A'});  // no end tag
    EXPECT_EQ(_VemVerifyVpd(device.get(), &map.list, damaged.h()), VEM_DEVICE_ERROR);
    function.Node = nullptr;  // no adapter
    EXPECT_EQ(_VemVerifyVpd(device.get(), &map.list, damaged.h()), VEM_DEVICE_ERROR);
}

// ---- The map's VPD overwrite ---------------------------------------------------------------------

TEST_F(VpdModuleTest, OverwriteSetsCopiesAndAddsFields) {
    // The two VPDs differ in each field that the map names, so the final value of a field tells
    // whether it came from the map, the reference or the image.
    VpdLayout referenceLayout;
    referenceLayout.ReadOnly = {{"PN", "NEW-PART"}, {"SN", "REFERENCE"}};
    referenceLayout.HasVpdw = true;
    referenceLayout.ReadWrite = {{"V1", "ref"}};
    VpdLayout imageLayout;
    imageLayout.ReadOnly = {{"SN", "IMAGE-SN"}};
    imageLayout.HasVpdw = true;
    imageLayout.ReadWrite = {{"V1", "img"}};
    Image reference(0x400);
    PutVpd(reference, BuildVpd(referenceLayout));
    Image image(0x400);
    PutVpd(image, BuildVpd(imageLayout));
    MapList map;
    map.add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "EC", "A0")  // absent: added
        .add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "SN")       // the reference's value
        .add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ_WRITE, "V1", "both")
        .add(VEM_NVMMAP_ID_PRESERVE, VEM_VPD_READ, "PN", "not this section");
    // The map's own text wins over the reference, as V1 becomes "both" and not "ref". PN is
    // present in the reference but listed under the preserve section, so it must not reach the
    // image.
    ASSERT_EQ(_VemOverwriteVpdFields(device.get(), &map.list, reference.h(), image.h()), 0u) << Log();
    EXPECT_NE(Log().find("\tAdded new VPD field 'EC'."), std::string::npos);
    auto vpd = ImageVpd(image);
    EXPECT_EQ(Text(vpd.get(), VPD_FIELD_READ_ONLY, "EC"), "A0");
    EXPECT_EQ(Text(vpd.get(), VPD_FIELD_READ_ONLY, "SN"), "REFERENCE");
    EXPECT_EQ(Text(vpd.get(), VPD_FIELD_READ_WRITE, "V1"), "both");
    EXPECT_EQ(Text(vpd.get(), VPD_FIELD_READ_ONLY, "PN"), "<absent>");
    // The fields changed, so the checksum byte has to be worked out again before the VPD is
    // written back.
    EXPECT_EQ(CheckVPDChecksum(vpd.get()), VPD_SUCCESS);
    EXPECT_EQ(reference.get(kImageVpd), ToWords(BuildVpd(referenceLayout))[0]);  // the reference is read only
}

TEST_F(VpdModuleTest, OverwriteAllTakesTheWholeReferenceVpd) {
    VpdLayout referenceLayout;
    // One character longer than the default identifier, so all that follows it moves by a byte.
    // Copying single fields could not give the words compared below.
    referenceLayout.Id = "Reference adapter";
    // The copy has to work for both kinds of image; each round uses one kind for reference and
    // target alike.
    for (uint32_t type : {VEM_IMAGE_EEPROM, VEM_IMAGE_SR_MODULE}) {
        SCOPED_TRACE(type);
        Image reference(0x400, type);
        PutVpd(reference, BuildVpd(referenceLayout));
        Image image(0x400, type);
        PutVpd(image, BuildVpd());
        MapList map;
        map.add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_ALL, "");
        ASSERT_EQ(_VemOverwriteVpdFields(device.get(), &map.list, reference.h(), image.h()), 0u) << Log();
        const auto expected = ToWords(BuildVpd(referenceLayout));
        for (uint32_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(image.get(kImageVpd + i), expected[i]) << i;
    }
}

TEST_F(VpdModuleTest, OverwriteFailuresLeaveTheImageAsItWas) {
    Image reference(0x400);
    PutVpd(reference, BuildVpd());
    // A field's length is one byte, so 300 characters fit no field at all. 200 do, but the field
    // then takes 203 bytes with its header, and with the 55 bytes of the default VPD that makes
    // 258, over the limit of 256. A missing field is added only when the access names one section;
    // with read-write access it is reported as absent.
    const struct {
        const char* name;
        const char* keyword;
        uint32_t access;
        std::string text;
        VEM_STATUS status;
        const char* log;
    } rows[] = {
        {"either section, found nowhere", "V5", VEM_VPD_READ_WRITE, "x", VEM_VPD_FIELD_ABSENT,
         "Warning: Cannot find VPD field 'V5'."},
        {"no such field in the reference", "V5", VEM_VPD_READ, "", VEM_VPD_FIELD_ABSENT, "Cannot find VPD field 'V5'."},
        {"past the VPD area", "V5", VEM_VPD_READ, std::string(200, 'x'), VEM_PRESERVE_IMAGE_KIND,
         "Warning: Modified VPD image exceeds allowed VPD size [VPD block size: 258 bytes, max size: 256 Bytes]."},
        {"past a keyword field", "V5", VEM_VPD_READ, std::string(300, 'x'), VEM_VPD_FIELD_ABSENT,
         "\tFailed to add new VPD field 'V5' - not enough space."},
        {"a field too long to modify", "SN", VEM_VPD_READ, std::string(300, 'x'), VEM_PRESERVE_IMAGE_KIND,
         "\tFailed to modify VPD field 'SN' - not enough space."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Image image(0x400);
        PutVpd(image, BuildVpd());
        // The image must match this copy byte for byte after a failure, so it may be written only
        // once the whole new VPD is known to fit.
        const std::vector<uint8_t> before = image.bytes;
        MapList map;
        // An empty text becomes null, which asks for the reference's value. The pointer goes into
        // the row's own string, which outlives the map.
        map.add(VEM_NVMMAP_ID_OVERWRITE, row.access, row.keyword, row.text.empty() ? nullptr : row.text.c_str());
        EXPECT_EQ(_VemOverwriteVpdFields(device.get(), &map.list, reference.h(), image.h()), row.status);
        EXPECT_EQ(image.bytes, before);
        const std::string log = Log();
        EXPECT_NE(log.find(row.log), std::string::npos) << log;
    }
}

TEST_F(VpdModuleTest, OverwriteOfImagesWithoutVpdOnlyWarns) {
    MapList map;
    map.add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "PN", "X");
    Image image(0x400);
    PutVpd(image, BuildVpd());
    const std::vector<uint8_t> before = image.bytes;
    Image noVpd(0x400);
    // The other value that counts as not set, next to the 0xFFFF used in the verification test.
    noVpd.set(VPD_POINTER_WORD, 0);
    // Here it is the reference that lacks a VPD, the target having a good one. The overwrite
    // warns, returns 0 and leaves the target alone.
    EXPECT_EQ(_VemOverwriteVpdFields(device.get(), &map.list, noVpd.h(), image.h()), 0u);
    EXPECT_NE(Log().find("Warning: VPD fields are defined in EEPROM map file, but image does not contain VPD section."),
              std::string::npos);
    Image blank(0x400);
    blank.set(VPD_POINTER_WORD, kImageVpd);
    EXPECT_EQ(_VemOverwriteVpdFields(device.get(), &map.list, blank.h(), image.h()), 0u);
    EXPECT_NE(Log().find("Warning: VPD module in the image is blank. Can't overwrite VPD fields."), std::string::npos);
    EXPECT_EQ(image.bytes, before);
    // A map without VPD records changes nothing and needs no VPD at all.
    MapList empty;
    // Neither image has a VPD, so success shows that the map is looked at before any VPD is asked
    // for.
    EXPECT_EQ(_VemOverwriteVpdFields(device.get(), &empty.list, noVpd.h(), noVpd.h()), 0u);
}

TEST_F(VpdModuleTest, CopyIntoAnImageNeedsRoomForTheWholeVpd) {
    auto vpd = std::make_unique<VPD_BUFFER>();
    const auto words = ToWords(BuildVpd());
    ASSERT_EQ(LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), vpd.get()), 0u);
    // Leaves 10 words, or 20 bytes, behind the pointer for a VPD of 55 bytes.
    Image small(kImageVpd + 10);  // ends inside the VPD
    small.set(VPD_POINTER_WORD, kImageVpd);
    const std::vector<uint8_t> before = small.bytes;
    // The size is checked before the first word is written: the copy is refused as a whole, with
    // no partial VPD left behind.
    EXPECT_EQ(_VemCopyVpdToNvmImage(device.get(), small.h(), vpd.get()), VEM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(small.bytes, before);
    Image banks(0x400, VEM_IMAGE_SR_BANKS);  // readable, but not written here
    banks.set(VPD_POINTER_WORD, kImageVpd);
    EXPECT_EQ(_VemCopyVpdToNvmImage(device.get(), banks.h(), vpd.get()), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemCopyVpdToNvmImage(device.get(), banks.h(), nullptr), VEM_STATUS_BAD_PARAMETER);
    uint16_t out[4] = {};
    EXPECT_EQ(_VemCopyVpdFromNvmImage(device.get(), small.h(), nullptr, 4), VEM_STATUS_BAD_PARAMETER);
    // The same short image can be read, because 4 words lie within the 10 it has. The copy does
    // not parse them, so it does not matter that no VPD is there.
    EXPECT_EQ(_VemCopyVpdFromNvmImage(device.get(), small.h(), out, 4), 0u);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of an overwrite failing in turn: the overwrite either succeeds with the
// new field or fails with the image untouched, and gives back every block.
TEST_F(VpdModuleTest, OverwriteWithEveryAllocationFailingInTurn) {
    Image reference(0x400);
    PutVpd(reference, BuildVpd());
    Image image(0x400);
    PutVpd(image, BuildVpd());
    const std::vector<uint8_t> original = image.bytes;
    MapList map;
    map.add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "EC", "A0").add(VEM_NVMMAP_ID_OVERWRITE, VEM_VPD_READ, "SN");
    for (bool persistent : {false, true}) {
        lumora_test::AllocationFault fault(persistent);
        lumora_test::SweepScenario scenario;
        // A run that succeeds changes the image, so it is put back before each run. Otherwise the
        // field EC would already be there and the comparison with the original would fail.
        scenario.prepare = [&] { image.bytes = original; };
        scenario.run = [&]() -> KOR_STATUS {
            const VEM_STATUS status = _VemOverwriteVpdFields(device.get(), &map.list, reference.h(), image.h());
            if (status != 0) {
                EXPECT_EQ(image.bytes, original) << status;
            } else {
                // The parsed VPD is a temporary that lives to the end of the full expression, long
                // enough for Text() to read from it.
                EXPECT_EQ(Text(ImageVpd(image).get(), VPD_FIELD_READ_ONLY, "EC"), "A0");
            }
            // Handed back so that the sweep can tell a run that failed from one that came through.
            return status;
        };
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
        // Makes sure that there was at least one allocation to fail; with none the sweep would
        // pass without testing anything.
        EXPECT_GT(report.chances, 0u);
    }
}
#endif

// ---- The adapter side of the preservation --------------------------------------------------------

TEST_F(VpdModuleTest, AdapterVpdLoadCheck) {
    // The pointer is a word address, as in the images, but here it is read from the adapter and
    // not from a file.
    nvm.words[VPD_POINTER_WORD] = 0x300;
    const auto words = ToWords(BuildVpd());
    std::copy(words.begin(), words.end(), nvm.words.begin() + 0x300);
    EXPECT_EQ(VemAdapterNvmSourceOps.CheckVpd(handle), 0u);
    // Overwrites the first word, where the first tag is, so decoding stops at once. A damaged VPD
    // and a missing one get different codes.
    nvm.words[0x300] = 0x1234;  // damaged
    EXPECT_EQ(VemAdapterNvmSourceOps.CheckVpd(handle), VPD_DECODING_ERROR);
    nvm.words[VPD_POINTER_WORD] = 0xFFFF;
    EXPECT_EQ(VemAdapterNvmSourceOps.CheckVpd(handle), VPD_NOT_FOUND);
}

}  // namespace

namespace preserve_test {

// With the VPD library installed, the VPD rule covers exactly the VPD the words hold.
TEST_F(PreserveTest, VpdCoverageByTheVpdLibrary) {
    // Comes before the first coverage question, because the extent of the VPD is measured by the
    // library installed here.
    VemInstallVpdLibrary();
    Device device(0x45, 0x200);
    VEM_NVM_SOURCE source = device.source();
    std::vector<uint16_t> words(0x200, 0xFFFF);
    words[VPD_POINTER_WORD] = 0x100;
    const Bytes vpd = BuildVpd();
    const auto vpdWords = ToWords(vpd);
    std::copy(vpdWords.begin(), vpdWords.end(), words.begin() + 0x100);
    VEM_NVM_LOCATION rule = {};
    ASSERT_EQ(_VemGetPreserveRecord(&source, 0, 12, &rule), 0u);
    // Captures by reference, so the change made to the words further down is seen by the next
    // call.
    auto covered = [&](uint32_t address) {
        return _VemIsEepromAddressPreserved(&source, address, words.data(), (uint32_t)words.size(), &rule, 1);
    };
    // The default VPD's 55 bytes take 28 words, so the last one is 0x11B and 0x11C must already be
    // outside. The words behind it are blank and do not extend the range.
    const uint32_t last = 0x100 + (uint32_t)vpdWords.size() - 1;
    EXPECT_TRUE(covered(0x100));
    EXPECT_TRUE(covered(last));
    EXPECT_FALSE(covered(last + 1));
    words[0x100] = 0x0055;  // not a VPD: nothing is covered
    EXPECT_FALSE(covered(0x100));
}

}  // namespace preserve_test

// The XML report reads a loaded VPD entry by entry: the identifier, each keyword field with its
// value, the RV checksum byte, then nothing more.
TEST(VpdXmlFields, EntriesOfALoadedVpdInOrder) {
    vpdtest::VpdLayout layout;
    layout.HasVpdw = true;
    // The value holds characters that have a meaning in XML. The reader must return them
    // unchanged, so escaping is left to whoever writes the report.
    layout.ReadWrite = {{"V1", "rw<&>"}};
    const auto bytes = vpdtest::BuildVpd(layout);
    const auto words = vpdtest::ToWords(bytes, 256);
    auto vpd = std::make_unique<VPD_BUFFER>();
    ASSERT_EQ(LoadVPDFromBuffer(words.data(), (uint32_t)words.size(), vpd.get()), VPD_SUCCESS);

    std::vector<std::string> seen;
    VEM_XML_VPD_FIELD field;
    // Declared outside the loop because the check after it needs the index at which reading
    // stopped.
    uint32_t index = 0;
    for (; _VemVpdReadXmlField(vpd.get(), index, &field) == VEM_STATUS_SUCCESS; ++index) {
        switch (field.Type) {
        case VPD_FIELD_STRING: seen.push_back(std::string("id=") + field.Value); break;
        case VPD_FIELD_READ_ONLY:
        // Takes exactly two characters, so the keyword does not need a terminating zero.
        case VPD_FIELD_READ_WRITE: seen.push_back(std::string(field.Keyword, 2) + "=" + field.Value); break;
        case VPD_FIELD_CHECKSUM:
            EXPECT_EQ(field.Checksum, GetVPDChecksum(vpd.get()));
            seen.push_back("RV");
            break;
        default: break;
        }
    }
    // Asks again at the same index, which proves that the loop ended at the end of the entries and
    // not at some other error.
    EXPECT_EQ(_VemVpdReadXmlField(vpd.get(), index, &field), VEM_XML_VPD_NO_MORE_FIELDS);
    // RV stands before V1 because the checksum closes the read-only section, and the read-write
    // section comes after it.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"id=Ethernet Adapter", "PN=K91258-000", "SN=A1B2C3D4E5F6", "RV", "V1=rw<&>"}));
    EXPECT_EQ(_VemVpdReadXmlField(nullptr, 0, &field), VEM_STATUS_BAD_PARAMETER);

    // A damaged entry whose data would run past the VPD stops at the VPD's end.
    vpd->Fields[0].Offset = VPD_MAX_BYTES - 2;
    vpd->Fields[0].Length = 200;
    ASSERT_EQ(_VemVpdReadXmlField(vpd.get(), 0, &field), VEM_STATUS_SUCCESS);
    EXPECT_LE(strlen(field.Value), 2u);
}
