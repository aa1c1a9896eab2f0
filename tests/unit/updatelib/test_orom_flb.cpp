// FLB images by type index for a device's four-part identity, their versions and CIVD, and
// the image-file reader's FLB library, on FLB files built field by field.
#include <gtest/gtest.h>

#include <memory>

#include "../zor/zor_fixtures.h"
#include "modules/vem_orom_flb.h"

using namespace zortest;

namespace {

constexpr uint32_t kPxeCode = 3, kEfiCode = 8, kCivdCode = 4096, kComboCode = 256, kClpLoaderCode = 32768;

struct Device {
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
    Device(uint16_t deviceId = 0x1593, uint16_t subVendor = 0x1E6C, uint16_t subDevice = 0x0003, uint8_t revision = 1) {
        node->Device = {};
        node->Device.VendorId = KOR_MAKER_VENDOR_ID;
        node->Device.DeviceId = deviceId;
        node->Device.SubsystemVendorId = subVendor;
        node->Device.SubsystemId = subDevice;
        node->Device.Revision = revision;
        function.Node = node.get();
        function.Device = device.get();
        device->CurrentFunction = &function;
    }
};

Bytes Entry(uint32_t code, const Bytes& payload, std::vector<FlbDevice> devices = {FlbDevice{}},
            std::array<uint8_t, 4> version = {1, 2, 3, 0}) {
    FlbSpec s;
    s.typeBits = code;
    s.devices = std::move(devices);
    memcpy(s.version, version.data(), 4);
    return FlbEntry(s, payload);
}

TEST(FlbDeviceList, MatchingRules) {
    struct Case {
        const char* name;
        FlbDevice row;
        uint8_t ignoreRevision;
        bool listed;
    } cases[] = {
        {"wildcards except the device id", {0xFFFF, 0x1593, 0xFFFF, 0xFFFF, 0xFFFF}, 0, true},
        {"another device id", {0xFFFF, 0x1592, 0xFFFF, 0xFFFF, 0xFFFF}, 0, false},
        {"subsystem id differs", {0xFFFF, 0x1593, 0xFFFF, 0x0004, 0xFFFF}, 0, false},
        {"revision differs", {0xFFFF, 0x1593, 0xFFFF, 0xFFFF, 2}, 0, false},
        {"revision differs, ignored", {0xFFFF, 0x1593, 0xFFFF, 0xFFFF, 2}, 1, true},
        {"revision equal", {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0003, 1}, 0, true},
    };
    const ZOR_4PART_DEVICE_ID id = {KOR_MAKER_VENDOR_ID, 0x1593, 0x1E6C, 0x0003};
    for (const Case& c : cases) {
        const Bytes flb = Entry(kPxeCode, Bytes(16, 1), {c.row});
        EXPECT_EQ(_VemValidateFlb3SupportedDevices(flb.data(), (uint32_t)flb.size(), 3, 0, &id, 1, c.ignoreRevision),
                  c.listed ? 0u : VEM_FLB_NOT_FOUND)
            << c.name;
    }
    // No rows: every device; combo and CIVD images skip the list.
    Bytes none = Entry(kPxeCode, Bytes(4, 0), {});
    Put32(none, 4, 139);
    none.resize(139 + 4);
    EXPECT_EQ(_VemValidateFlb3SupportedDevices(none.data(), (uint32_t)none.size(), 3, 0, &id, 1, 0), 0u);
    const Bytes other = Entry(kCivdCode, Bytes(74, 0), {{0xFFFF, 0x9999}});
    EXPECT_EQ(_VemValidateFlb3SupportedDevices(other.data(), (uint32_t)other.size(), 13, 0, &id, 1, 0), 0u);
    // A header length that is not 139 plus a multiple of 12.
    Bytes odd = Entry(kPxeCode, Bytes(16, 0));
    Put32(odd, 4, 150);
    EXPECT_EQ(_VemValidateFlb3SupportedDevices(odd.data(), (uint32_t)odd.size(), 3, 0, &id, 1, 0), VEM_FLB_NOT_FOUND);
}

TEST(FlbImages, FirstListedImageOfTheIndex) {
    Device d;
    const Bytes flb = Join({Entry(kPxeCode, Bytes(8, 0xAA), {{0xFFFF, 0x1592}}), Entry(kPxeCode, Bytes(6, 0xBB)),
                            Entry(kEfiCode, Bytes(4, 0xCC))});
    uint32_t size = 0;
    ASSERT_EQ(VemGetFlb3ImageBuffer(d.device.get(), flb.data(), (uint32_t)flb.size(), 3, 0, nullptr, &size), 0u);
    EXPECT_EQ(size, 6u) << "the first PXE image lists another device";
    uint8_t out[6] = {};
    ASSERT_EQ(VemGetFlb3ImageBuffer(d.device.get(), flb.data(), (uint32_t)flb.size(), 3, 0, out, &size), 0u);
    EXPECT_EQ(out[5], 0xBB);
    EXPECT_EQ(VemGetFlb3ImageBuffer(d.device.get(), flb.data(), (uint32_t)flb.size(), 7, 0, nullptr, &size),
              VEM_FLB_NOT_FOUND);
    EXPECT_EQ(VemCheckFlb3ImageExistence(flb.data(), (uint32_t)flb.size(), 5), 0u);
    EXPECT_EQ(VemCheckFlb3ImageExistence(flb.data(), (uint32_t)flb.size(), 13), VEM_FLB_NOT_FOUND);
    EXPECT_EQ(_VemFindFlb3Image(flb.data(), (uint32_t)flb.size(), 13), (uint32_t)flb.size());
}

TEST(FlbImages, BadFilesNeverReadPastTheBuffer) {
    Device d;
    uint32_t size = 0;
    // Fewer than 4 bytes left for the signature.
    const Bytes tail = Join({Entry(kEfiCode, Bytes(4, 0)), Bytes{'F', 'L'}});
    EXPECT_EQ(VemGetFlb3ImageBuffer(d.device.get(), tail.data(), (uint32_t)tail.size(), 3, 0, nullptr, &size),
              VEM_FLB_BAD_FILE);
    // A data length past the end of the file.
    Bytes longer = Entry(kPxeCode, Bytes(8, 0));
    Put32(longer, 9, 0x10000);
    EXPECT_EQ(VemGetFlb3ImageBuffer(d.device.get(), longer.data(), (uint32_t)longer.size(), 3, 0, nullptr, &size),
              VEM_FLB_BAD_FILE);
    // Header and data lengths of 0 end the walk instead of looping.
    Bytes zero = Entry(kEfiCode, Bytes(8, 0));
    Put32(zero, 4, 0);
    Put32(zero, 9, 0);
    EXPECT_EQ(VemGetFlb3ImageBuffer(d.device.get(), zero.data(), (uint32_t)zero.size(), 3, 0, nullptr, &size),
              VEM_FLB_NOT_FOUND);
    EXPECT_EQ(_VemFindFlb3Image(zero.data(), (uint32_t)zero.size(), 3), (uint32_t)zero.size());
}

TEST(FlbVersions, ComponentVersionsCivdAndTheClpLoader) {
    Device d;
    const Bytes flb = Join({Entry(kPxeCode, Bytes(8, 0), {FlbDevice{}}, {2, 4, 16, 0}),
                            Entry(kClpLoaderCode, Bytes(8, 0), {FlbDevice{}}, {1, 2, 3, 0}),
                            Entry(kCivdCode, Civd(0x01020300, "1.515.0")), Entry(kComboCode, Bytes(32, 0))});
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES];
    ASSERT_EQ(VemGetFlb3ComponentsVersions(d.device.get(), flb.data(), (uint32_t)flb.size(), table), 0u);
    EXPECT_EQ(table[3].Major, 2);
    EXPECT_EQ(table[3].Minor, 4);
    EXPECT_EQ(table[3].Build, 16);
    EXPECT_EQ(table[18].Build, 3);
    EXPECT_EQ(table[8].Build, 3) << "the CLP loader's version is the CLP's too";
    EXPECT_EQ(table[13].Major, 1);
    EXPECT_EQ(table[13].Minor, 0x0203);
    EXPECT_EQ(table[13].Build, 0);
}

TEST(FlbVersions, AFailureOfAnyCollectedImageIsReported) {
    Device d;
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES];
    // A CIVD of a bad checksum first, a good image last: still a failure.
    const Bytes badCivd = Join({Entry(kCivdCode, Civd(0x01020300, "x", false)), Entry(kPxeCode, Bytes(8, 0))});
    EXPECT_EQ(VemGetFlb3ComponentsVersions(d.device.get(), badCivd.data(), (uint32_t)badCivd.size(), table),
              VEM_FLB_BAD_FILE);
    VEM_FLB_VERSION civd = {};
    EXPECT_EQ(_VemGetFlb3CivdImageVersion(d.device.get(), badCivd.data(), (uint32_t)badCivd.size(), &civd),
              VEM_FLB_BAD_FILE);
    // An image for another device before one for this device.
    const Bytes unlisted =
        Join({Entry(kPxeCode, Bytes(8, 0), {{0xFFFF, 0x1592}}), Entry(kEfiCode, Bytes(8, 0), {FlbDevice{}})});
    EXPECT_EQ(VemGetFlb3ComponentsVersions(d.device.get(), unlisted.data(), (uint32_t)unlisted.size(), table),
              VEM_FLB_NOT_FOUND);
    EXPECT_EQ(table[5].Build, 3) << "the listed image's version is still recorded";
    // Not an FLB file.
    const Bytes notFlb(200, 0x11);
    EXPECT_EQ(VemGetFlb3ComponentsVersions(d.device.get(), notFlb.data(), (uint32_t)notFlb.size(), table),
              VEM_FLB_BAD_FILE);
}

TEST(FlbLibrary, NvmImageOfTheDevicesIdentity) {
    Device d;
    // NVM images carry type bits the image library reads as its NVM kind.
    FlbSpec s;
    s.typeBits = 0x4000;
    s.devices = {{0xFFFF, 0x1592}};
    const Bytes other = FlbEntry(s, Bytes(16, 0x22));
    s.devices = {FlbDevice{}};
    const Bytes mine = FlbEntry(s, Bytes(24, 0x33));
    const Bytes flb = Join({other, mine});
    uint32_t size = 0;
    ASSERT_EQ(VemZorFlbImageLibrary.GetNvmImageSize(d.device.get(), flb.data(), (uint32_t)flb.size(), &size), 0u);
    EXPECT_EQ(size, 24u);
    std::vector<uint8_t> out(size);
    ASSERT_EQ(VemZorFlbImageLibrary.ReadNvmFromFlb(d.device.get(), flb.data(), (uint32_t)flb.size(), out.data(), size),
              0u);
    EXPECT_EQ(out[0], 0x33);
    Device stranger(0x1572);
    ASSERT_EQ(VemZorFlbImageLibrary.GetNvmImageSize(stranger.device.get(), flb.data(), (uint32_t)flb.size(), &size),
              0u);
    EXPECT_EQ(size, 0u) << "no NVM image for that device";
}

}  // namespace
