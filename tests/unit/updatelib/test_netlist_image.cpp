// The netlist identifier from image bytes: the packed-decimal parts, the block position, old
// maps without a block, the module header an image file may begin with, and images too short
// for what they claim. The simulator's netlist builder and the parser must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/vem_device.h"
#include "model/vexa/vexa_netlist_image.h"
#include "modules/vem_netlist.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

VEM_IMAGE_HANDLE FlatImage(std::vector<uint8_t>& bytes) {
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = VEM_IMAGE_FLASH;
    image.Buffer = bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.Payload = bytes.data();
    image.PayloadSize = (uint32_t)bytes.size();
    return image;
}

// A netlist (no module header) with map version 2, block position N and the block's words.
std::vector<uint8_t> Netlist(uint16_t positionWord, const std::vector<std::pair<uint32_t, uint16_t>>& blockWords) {
    const uint32_t block = 8 + 4 * (positionWord & 0x3FF);
    std::vector<uint8_t> bytes(block + 96, 0);
    Put16(bytes, 2, positionWord);
    bytes[5] = 2;
    for (const auto& [word, value] : blockWords) {
        Put16(bytes, block + 2 * word, value);
    }
    return bytes;
}

TEST(NetlistIdBlock, PackedDecimalPartsAndRawFields) {
    struct Case {
        const char* Name;
        uint16_t Low, High;
        uint32_t Value;
    };
    const Case cases[] = {
        {"high word counts ten thousands", 0x0125, 0x0002, 20125},
        {"a nibble above 9 counts its value", 0x1A00, 0x0000, 2000},
        {"all digits", 0x9999, 0x9999, 99999999},
        {"zero", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t block[VEM_NETLIST_ID_BLOCK_BYTES] = {};
        memcpy(block + 4, &c.Low, 2);  // Major: words 2 and 3
        memcpy(block + 6, &c.High, 2);
        memcpy(block + 8, &c.Low, 2);  // Minor: words 4 and 5
        memcpy(block + 10, &c.High, 2);
        memcpy(block + 12, &c.Low, 2);  // Type: words 6 and 7
        memcpy(block + 14, &c.High, 2);
        VEM_DEVICE_NETLIST_ID id = {};
        ASSERT_EQ(_VemParseNetlistIdBlock(block, &id), 0u) << c.Name;
        EXPECT_EQ(id.Major, c.Value) << c.Name;
        EXPECT_EQ(id.Minor, c.Value) << c.Name;
        EXPECT_EQ(id.Type, c.Value) << c.Name;
    }
    // Revision, IANA and the customer version are taken as they stand.
    uint8_t block[VEM_NETLIST_ID_BLOCK_BYTES] = {};
    const uint32_t revision = 0x12345678, iana = 0x00000157;
    const uint16_t cust = 0xABCD;
    memcpy(block + 16, &revision, 4);
    memcpy(block + 90, &iana, 4);
    memcpy(block + 94, &cust, 2);
    VEM_DEVICE_NETLIST_ID id = {};
    ASSERT_EQ(_VemParseNetlistIdBlock(block, &id), 0u);
    EXPECT_EQ(id.Revision, revision);
    EXPECT_EQ(id.Iana, iana);
    EXPECT_EQ(id.CustVersion, cust);
    EXPECT_EQ(_VemParseNetlistIdBlock(nullptr, &id), 101u);
    EXPECT_EQ(_VemParseNetlistIdBlock(block, nullptr), 101u);
}

TEST(NetlistIdBlock, BlockPositionFromTheLowTenBitsOfTheSecondWord) {
    // N = 0x3FF puts the block at byte 4100; bits 10-15 of that word are not part of N.
    std::vector<uint8_t> bytes = Netlist(0xFC00 | 0x3FF, {{2, 0x0007}});
    ASSERT_EQ(bytes.size(), 4100u + 96u);
    VEM_IMAGE_HANDLE image = FlatImage(bytes);
    VEM_DEVICE_NETLIST_ID id = {};
    ASSERT_EQ(_VemGetNetlistIdentifierFromImage(&image, &id), 0u);
    EXPECT_EQ(id.Major, 7u);
    EXPECT_EQ(id.MapVersion, 2u);
    EXPECT_TRUE(_VemDoesNetlistMapSupportVersion(&id));

    // One byte short of the block: refused by the image accessor, nothing read past it.
    bytes.pop_back();
    image = FlatImage(bytes);
    EXPECT_EQ(_VemGetNetlistIdentifierFromImage(&image, &id), VEM_STATUS_OUT_OF_RANGE);
    uint16_t words[4];
    EXPECT_EQ(_VemGetNetlistIdBlockFromImage(&image, words, 0), 101u);
}

TEST(NetlistIdBlock, OldMapsCarryOnlyTheCustomerVersion) {
    for (uint8_t map : {0, 1}) {
        std::vector<uint8_t> bytes(16, 0);
        // Word 2 is A; its high byte is the map version byte, so A adds nothing below 16 maps.
        Put16(bytes, 4, (uint16_t)(map << 8 | 0x34));
        Put16(bytes, 12, 0x0ABC);  // word 6: B, shifted up by four
        VEM_IMAGE_HANDLE image = FlatImage(bytes);
        VEM_DEVICE_NETLIST_ID id = {};
        id.Major = 99;
        ASSERT_EQ(_VemGetNetlistIdentifierFromImage(&image, &id), 0u);
        EXPECT_EQ(id.CustVersion, 0xABC0) << (int)map;
        EXPECT_EQ(id.Major, 0u) << "nothing of an earlier identifier stays";
        EXPECT_EQ(id.MapVersion, map);
        EXPECT_FALSE(_VemDoesNetlistMapSupportVersion(&id));
    }
    EXPECT_FALSE(_VemDoesNetlistMapSupportVersion(nullptr));
}

TEST(NetlistIdBlock, AnImageFileMayBeginWithTheModuleHeader) {
    VEM_DEVICE device = {};
    struct Case {
        const char* Name;
        bool Header;
        bool WordImage;
    };
    for (const Case& c : {Case{"bytes, header", true, false}, Case{"bytes, no header", false, false},
                          Case{"words, header", true, true}, Case{"words, no header", false, true}}) {
        std::vector<uint8_t> bytes = Netlist(1, {{2, 0x0003}, {4, 0x0010}});
        if (c.Header) {
            bytes.insert(bytes.begin(), {0x1B, 0x01, 0x30, 0x00});
        }
        VEM_IMAGE_HANDLE image = FlatImage(bytes);
        if (c.WordImage) {
            image.ImageType = VEM_IMAGE_ID_EEPROM;
            image.PayloadSize = (uint32_t)bytes.size() / 2;
        }
        const uint32_t size = image.PayloadSize;
        ASSERT_EQ(_VemReadNetlistVersionFromBuffer(&device, &image), 0u) << c.Name;
        EXPECT_EQ(device.NetlistModule.ImageNetlistId.Major, 3u) << c.Name;
        EXPECT_EQ(device.NetlistModule.ImageNetlistId.Minor, 10u) << c.Name;
        EXPECT_EQ(image.Payload, bytes.data() + (c.Header ? 4 : 0)) << c.Name;
        EXPECT_EQ(image.PayloadSize, size - (c.Header ? (c.WordImage ? 2 : 4) : 0)) << c.Name;
    }
    // Nothing but the header, or no data at all.
    std::vector<uint8_t> header = {0x1B, 0x01, 0x00, 0x00};
    VEM_IMAGE_HANDLE image = FlatImage(header);
    EXPECT_EQ(_VemReadNetlistVersionFromBuffer(&device, &image), 101u);
    image.PayloadSize = 0;
    EXPECT_EQ(_VemReadNetlistVersionFromBuffer(&device, &image), 101u);
}

// The simulated adapter's netlist and the parser read the same identity, for block positions
// that put the block at different places.
TEST(NetlistIdBlock, SimulatorModulesParseToTheirIdentity) {
    VEM_DEVICE device = {};
    for (uint16_t n : {0, 1, 37}) {
        hostsim::vexa::NetlistIdentity identity;
        identity.major = 20125;
        identity.minor = 31;
        identity.type = 0x0B;  // decimal 11 in the packed form
        identity.revision = 0xCAFE0001;
        identity.custVersion = 0x12;
        identity.iana = 0x343;
        identity.blockPosition = n;
        std::vector<uint8_t> module = hostsim::vexa::buildNetlistModule(identity);
        VEM_IMAGE_HANDLE image = FlatImage(module);
        ASSERT_EQ(_VemReadNetlistVersionFromBuffer(&device, &image), 0u) << n;
        const VEM_DEVICE_NETLIST_ID& id = device.NetlistModule.ImageNetlistId;
        EXPECT_EQ(id.Major, 20125u);
        EXPECT_EQ(id.Minor, 31u);
        EXPECT_EQ(id.Type, 11u);
        EXPECT_EQ(id.Revision, 0xCAFE0001u);
        EXPECT_EQ(id.CustVersion, 0x12);
        EXPECT_EQ(id.Iana, 0x343u);
        EXPECT_EQ(id.MapVersion, 3u);
    }
}

}  // namespace
