// Firmware packages read as their format defines them: packages of the later header formats
// are refused by their format instead of being taken for raw images, and header fields that
// hold values the format does not define are refused by name. The packages are built field by
// field in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "images/pldm_package.h"
#include "images/vem_images.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "package_builder.h"
#include "support.h"

namespace {

using lumora_test::BuildPackage;
using lumora_test::PackageSpec;

// A small package the readers take: one device record with PCI-id descriptors and package
// data, an NVM component over the whole payload, option ROM and netlist over its halves.
PackageSpec SmallPackage() {
    PackageSpec s;
    lumora_test::PackageRecordSpec r;
    r.descriptors = {{0x0000, {0x6C, 0x1E}}, {0x0100, {0x92, 0x15}}};
    r.packageData = {0x01, 0x00, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    s.records = {r};
    s.components = {{6, 0x80001234, 0, 64, "4.50"}, {5, 0x01020300, 0, 32, "1.2.3"}, {8, 3, 32, 32, "1.4.2.3"}};
    s.payload.assign(64, 0xA5);
    s.payload[0] = 0x40;
    return s;
}

class PackageFormats : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = lumora_test::OutstandingAllocations();
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile((dir.str() + "/user.log").c_str()), 0u);
    }
    void TearDown() override {
        VemCloseLogFile();
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }
    // The image handle's answer for the bytes, and what it logged.
    VEM_STATUS Load(const std::vector<uint8_t>& bytes, std::string* log, bool* package = nullptr) {
        auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(bytes.size()));
        memcpy(buffer, bytes.data(), bytes.size());
        VEM_IMAGE_HANDLE handle = {};
        const VEM_STATUS status =
            _VemInitializeImageHandle(nullptr, VEM_IMAGE_FLASH, buffer, (uint32_t)bytes.size(), &handle);
        if (package != nullptr) {
            *package = _VemIsPldmImage(&handle);
        }
        _VemReleaseImageHandle(&handle);
        VemCloseLogFile();
        *log = lumora_test::readFile(dir.str() + "/user.log");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile((dir.str() + "/user.log").c_str()), 0u);
        return status;
    }

    int64_t baseline = 0;
    lumora_test::TempDir dir;
};

// Packages of the later header formats are known by their identifiers and refused with the
// format named; read as raw images they would have been searched for shadow-RAM banks.
TEST_F(PackageFormats, LaterHeaderFormatsAreRefusedByName) {
    const char* names[] = {"1.0", "1.1", "1.2", "1.3"};
    for (int format = 0; format <= 3; ++format) {
        SCOPED_TRACE(names[format]);
        PackageSpec s = SmallPackage();
        s.format = format;
        const std::vector<uint8_t> bytes = BuildPackage(s);
        const pldm_header_format* known = nullptr;
        ASSERT_EQ(pldm_get_header_format(bytes.data(), &known), PLDM_STATUS_SUCCESS);
        EXPECT_STREQ(known->name, names[format]);
        EXPECT_EQ(known->format_revision, bytes[16]);
        std::string log;
        bool package = false;
        const VEM_STATUS status = Load(bytes, &log, &package);
        if (format == 0) {
            EXPECT_EQ(status, VEM_STATUS_SUCCESS) << log;
            EXPECT_TRUE(package);
            EXPECT_EQ(log, "");
        } else {
            EXPECT_EQ(status, VEM_FLASH_BAD_IMAGE);
            EXPECT_EQ(log, "Error:   Incorrect PLDM header.\nError:   The package header is of format " +
                               std::string(names[format]) + "; only format 1.0 packages are read.\n");
        }
    }
    // Bytes that begin with no known identifier are no package at all.
    std::vector<uint8_t> other = BuildPackage(SmallPackage());
    other[15] ^= 0x01;
    const pldm_header_format* known = nullptr;
    EXPECT_EQ(pldm_get_header_format(other.data(), &known), PLDM_STATUS_NOT_A_PACKAGE);
}

// Each field that holds a value the format does not define is found by the range check and
// refused by the image handle with its place, value and rule.
TEST_F(PackageFormats, OutOfRangeHeaderFieldsAreRefusedByName) {
    struct Case {
        const char* what;
        std::function<void(PackageSpec&)> edit;
        const char* field;
        uint32_t index;
        uint32_t value;
        std::string logged;
    };
    const std::string header = "Error:   Incorrect PLDM header.\nError:   ";
    const std::string strings = ", which the package format does not define (the string types run from 0 to 5).\n";
    const Case cases[] = {
        {"package version string type 6", [](PackageSpec& s) { s.versionType = 6; }, "PackageVersionStringType", 0, 6,
         header + "The package header's PackageVersionStringType is 6" + strings},
        {"record version string type 255", [](PackageSpec& s) { s.records[0].versionType = 255; },
         "ComponentImageSetVersionStringType", 1, 255,
         header + "The package's device record 1: ComponentImageSetVersionStringType is 255" + strings},
        {"third component's string type 6", [](PackageSpec& s) { s.components[2].versionType = 6; },
         "ComponentVersionStringType", 3, 6,
         header + "The package's component 3: ComponentVersionStringType is 6" + strings},
        {"a bitmap of 12 bits", [](PackageSpec& s) { s.bitmapBits = 12; }, "ComponentBitmapBitLength", 0, 12,
         header + "The package header's ComponentBitmapBitLength is 12, which the package format does not define "
                  "(it counts whole bytes of bits).\n"},
        {"no bitmap for three components", [](PackageSpec& s) { s.bitmapBits = 0; }, "ComponentBitmapBitLength", 0, 0,
         header + "The package header's ComponentBitmapBitLength is 0, which the package format does not define "
                  "(it needs a bit for each component).\n"},
        {"a bit for a fourth component", [](PackageSpec& s) { s.records[0].applicable = 0x0F; }, "ApplicableComponents",
         1, 0x0F,
         header + "The package's device record 1: ApplicableComponents is 15, which the package format does not "
                  "define (a set bit names a component the package does not hold).\n"},
    };
    // The largest defined string type passes.
    PackageSpec edge = SmallPackage();
    edge.versionType = PLDM_STRING_TYPE_LAST;
    edge.components[0].versionType = PLDM_STRING_TYPE_LAST;
    std::vector<uint8_t> bytes = BuildPackage(edge);
    pldm_field_fault fault = {};
    EXPECT_EQ(pldm_check_field_ranges(bytes.data(), (uint32_t)bytes.size(), &fault), PLDM_STATUS_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageSpec s = SmallPackage();
        c.edit(s);
        bytes = BuildPackage(s);
        fault = {};
        ASSERT_EQ(pldm_check_field_ranges(bytes.data(), (uint32_t)bytes.size(), &fault), PLDM_STATUS_OUT_OF_RANGE);
        EXPECT_STREQ(fault.field, c.field);
        EXPECT_EQ(fault.index, c.index);
        EXPECT_EQ(fault.value, c.value);
        std::string log;
        EXPECT_EQ(Load(bytes, &log), VEM_FLASH_BAD_IMAGE);
        EXPECT_EQ(log, c.logged);
        // A header cut anywhere inside its component area is too short, never read past.
        const uint16_t headerSize = (uint16_t)(bytes[17] | bytes[18] << 8);
        for (uint32_t cut = 36; cut < headerSize - 4u; cut += 7) {
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + cut);
            const PLDM_STATUS status = pldm_check_field_ranges(prefix.data(), cut, &fault);
            EXPECT_TRUE(status == PLDM_STATUS_TOO_SHORT || status == PLDM_STATUS_OUT_OF_RANGE) << cut;
        }
    }
}

}  // namespace
