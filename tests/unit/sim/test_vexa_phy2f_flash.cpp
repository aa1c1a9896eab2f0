// The simulated PHY of part 0x2F: its flash and mode outlive the process that used them, it
// starts from the image its flash holds (the last block of the image's chain carries the
// version), and the firmware's PHY capabilities report what it runs.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_phy_images.h"
#include "test_vexa_support.h"

namespace {

using hostsim::vexa::Phy2F;
using vexatest::VexaHost;

constexpr const char* kLocation = "0000:a0:00.0";  // device 0x188A, MAC type 0x70001

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

// Writes the image into the PHY's flash as the tool does: the PHY halted in its boot code, a
// helper downloaded and started, erase, the image in one helper buffer, then the download
// mode left and the PHY reset.
void Program(Phy2F& phy, const std::vector<uint8_t>& image) {
    ASSERT_EQ(image.size() % 2, 0u);
    phy.write(31, 0xF008, 0x0020);
    phy.write(31, 0xF001, 0x1000);
    phy.write(3, 0xD0F2, 0x1234);  // some code
    phy.write(1, 0xC050, 0x0040);
    ASSERT_EQ(phy.state(), Phy2F::State::Helper);
    uint16_t reply = 0;
    phy.write(1, 0xC02A, 10);
    phy.read(1, 0xC02A, reply);
    ASSERT_EQ(reply, 0x0100);
    phy.write(1, 0xC02A, 2);
    uint16_t low = 0;
    uint16_t high = 0;
    phy.read(1, 0xC02C, low);
    phy.read(1, 0xC02D, high);
    phy.write(3, 0xD0F0, low);
    phy.write(3, 0xD0F1, high);
    for (size_t i = 0; i < image.size(); i += 2) {
        phy.write(3, 0xD0F2, (uint16_t)(image[i] | image[i + 1] << 8));
    }
    phy.write(1, 0xC02C, 0);
    phy.write(1, 0xC02D, 0);
    phy.write(1, 0xC029, (uint16_t)(image.size() / 2));
    phy.write(1, 0xC02A, 6);
    phy.read(1, 0xC02A, reply);
    ASSERT_EQ(reply, 0x0100);
    phy.write(31, 0xF008, 0);
    phy.write(31, 0xF001, 0x1000);
    ASSERT_EQ(phy.state(), Phy2F::State::Normal);
}

// The firmware's answer to get-PHY-capabilities, bytes 26..33.
std::array<uint8_t, 8> CapabilityBytes(VexaHost& t, hostsim::Function& f) {
    vexatest::Descriptor d = vexatest::command(0x0600);
    d.set8(16, 2);  // report mode 2
    std::vector<uint8_t> answer(560, 0);
    t.csrSend(f, d, &answer);
    EXPECT_EQ(d.retval(), 0);
    std::array<uint8_t, 8> bytes{};
    std::copy(answer.begin() + 26, answer.begin() + 34, bytes.begin());
    return bytes;
}

TEST_F(VexaHost, Phy2FStartsFromTheVersionOfTheLastBlockOfItsImage) {
    hostsim::Function& f = fn(kLocation);
    setFault(f, "netlist_phy_part", hostsim::vexa::kPartPhy2F);
    Phy2F& phy = *model(f).firmware().phy2F();
    // From the factory: its own image of version 1.2.3.4, which the capabilities report as
    // the version words 0x0102, 0x0304 in one little-endian 32-bit value.
    EXPECT_EQ(phy.flashVersion(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(CapabilityBytes(*this, f), (std::array<uint8_t, 8>{4, 3, 2, 1, 0, 0, 0, 0}));

    struct Case {
        const char* name;
        uint32_t firstNext;   // next offset of the block at 0
        uint32_t secondNext;  // next offset of the block at 0x200
        std::optional<std::array<uint8_t, 4>> version;
    };
    const Case cases[] = {
        {"one block", 0, 0, std::array<uint8_t, 4>{2, 5, 1, 7}},
        {"two blocks: the second one's version", 0x200, 0, std::array<uint8_t, 4>{9, 8, 7, 6}},
        {"chain ended by 0xFFFFFFFF", 0x200, 0xFFFFFFFFu, std::array<uint8_t, 4>{9, 8, 7, 6}},
        {"chain pointing back", 0x200, 0x100, std::nullopt},
        {"chain leaving the flash", 0x200, hostsim::vexa::kPhy2FFlashSize, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(0x600, 0x11);
        put32(image, 12, c.firstNext);
        put32(image, 0x200 + 12, c.secondNext);
        const uint8_t first[4] = {2, 5, 1, 7};
        const uint8_t second[4] = {9, 8, 7, 6};
        std::copy(first, first + 4, image.begin() + 288);
        std::copy(second, second + 4, image.begin() + 0x200 + 288);
        ASSERT_NO_FATAL_FAILURE(Program(phy, image));
        EXPECT_EQ(phy.flashVersion(), c.version);
        const std::array<uint8_t, 8> expected =
            c.version ? std::array<uint8_t, 8>{(*c.version)[3], (*c.version)[2], (*c.version)[1], (*c.version)[0]}
                      : std::array<uint8_t, 8>{};
        EXPECT_EQ(CapabilityBytes(*this, f), expected) << "a PHY without an image runs nothing";
    }
}

TEST_F(VexaHost, Phy2FKeepsItsFlashAndModeForTheNextProcess) {
    hostsim::Function& f = fn(kLocation);
    {
        Phy2F phy(f);
        ASSERT_NO_FATAL_FAILURE(Program(phy, hostsim::vexa::buildPhy2FFirmwareImage(1024, {3, 1, 4, 1})));
    }
    {
        Phy2F phy(f);  // as a later run finds it
        EXPECT_EQ(phy.flashVersion(), (std::array<uint8_t, 4>{3, 1, 4, 1}));
        EXPECT_EQ(phy.capabilityVersion(), (std::array<uint8_t, 8>{1, 4, 1, 3, 0, 0, 0, 0}));
        EXPECT_EQ(phy.state(), Phy2F::State::Normal);
        // Left halted in its boot code.
        phy.write(31, 0xF008, 0x0020);
        phy.write(31, 0xF001, 0x1000);
        ASSERT_EQ(phy.state(), Phy2F::State::Download);
    }
    {
        Phy2F phy(f);
        EXPECT_EQ(phy.state(), Phy2F::State::Download) << "the PHY is still halted";
        EXPECT_TRUE(phy.downloadBit());
        EXPECT_EQ(phy.capabilityVersion(), (std::array<uint8_t, 8>{})) << "a halted PHY runs no firmware";
        EXPECT_EQ(hostsim::vexa::phy2FReport(f), nullptr) << "the function's netlist names no such PHY";
        phy.write(31, 0xF008, 0);
        phy.write(31, 0xF001, 0x1000);
    }
    setFault(f, "netlist_phy_part", hostsim::vexa::kPartPhy2F);
    const nlohmann::json shown = hostsim::vexa::phy2FReport(f);
    EXPECT_EQ(shown["mode"], "normal") << shown.dump();
    EXPECT_EQ(shown["firmware_version"], "3.1.4.1") << shown.dump();
    EXPECT_EQ(shown["flash_version"], "3.1.4.1") << shown.dump();
}

}  // namespace
