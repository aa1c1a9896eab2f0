// The PCI Express extended configuration space in tool-driver mode on the simulated host: the
// access layer finds the configuration base in the host's firmware tables and reaches each
// function's 4 KB through the OS layer's map of physical memory and its kernel copies.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/config_window.h"
#include "kernel/firmware_memory.h"
#include "kor_firmware_tables.h"
#include "kor_pci.h"
#include "test_tooldriver_fixture.h"

namespace {

using ostest::Location;

class PciExpressWindow : public ztest::ToolHost {
protected:
    void SetUp() override {
        ToolHost::SetUp();
        _KorResetPciExpressBase();
        Make(true, false);
        Connect();
    }
    void TearDown() override {
        _KorResetPciExpressBase();
        ToolHost::TearDown();
    }
    static KOR_DEVICE_LOCATION Of(const hostsim::Function* f) {
        const hostsim::PciLocation& l = f->description().location;
        return Location(l.bus, l.device, l.function, true, 0);
    }
};

TEST_F(PciExpressWindow, EveryFunctionReadsAndWritesItsOwnSpace) {
    ASSERT_EQ(KorCheckAcpiTables(), KOR_SUCCESS);
    for (hostsim::Function* f : host().functions()) {
        const KOR_DEVICE_LOCATION location = Of(f);
        SCOPED_TRACE(f->description().location.text());
        uint64_t address = 0;
        ASSERT_EQ(KorGetPciExpressConfigAddress(location, &address), KOR_SUCCESS);
        EXPECT_EQ(address, hostsim::kernel::ConfigWindowAddress(f->description().location));

        // The extended capabilities, dword by dword and in one piece at an odd offset.
        std::vector<uint8_t> read(0x60), expected(0x60);
        ASSERT_EQ(KorReadPciExConfigspace(location, 0x100, 0x60, read.data()), KOR_SUCCESS);
        ASSERT_TRUE(f->readConfig(0x100, expected.data(), 0x60));
        EXPECT_EQ(read, expected);
        EXPECT_EQ(read[0], 0x01) << "advanced error reporting";
        ASSERT_EQ(KorReadPciExConfigspace(location, 0x102, 6, read.data()), KOR_SUCCESS);
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + 6, expected.begin() + 2));
        uint32_t dword = 0;
        ASSERT_EQ(KorReadPciExConfig32(location, 0x104 / 4, &dword), KOR_SUCCESS);
        EXPECT_EQ(dword, f->readConfig32(0x104));

        // A write through the window changes that dword alone, as the driver's own
        // configuration read sees it.
        const uint32_t below = f->readConfig32(0xDFC), above = f->readConfig32(0xE04);
        ASSERT_EQ(KorWritePciExConfig32(location, 0xE00 / 4, 0xA5A55A5A), KOR_SUCCESS);
        ASSERT_EQ(_KorReadPciConfigDwordChecked(location, 0xE00 / 4, &dword), KOR_SUCCESS);
        EXPECT_EQ(dword, 0xA5A55A5Au);
        EXPECT_EQ(f->readConfig32(0xDFC), below);
        EXPECT_EQ(f->readConfig32(0xE04), above);
        ASSERT_EQ(_KorWritePciExConfig16(location, 0xE02, 0x1234), KOR_SUCCESS);
        EXPECT_EQ(f->readConfig32(0xE00), 0x12345A5Au);
    }
}

TEST_F(PciExpressWindow, WithoutTheMcfgTableTheSpaceIsRefused) {
    SetHostFault(hostsim::kernel::kNoMcfgKnob, 1);
    const KOR_DEVICE_LOCATION location = Of(host().functions().front());
    EXPECT_EQ(KorCheckAcpiTables(), KOR_ACPI_TABLE_NOT_FOUND) << "the root pointer is there, the MCFG not";
    uint8_t bytes[8] = {};
    EXPECT_EQ(KorReadPciExConfigspace(location, 0x100, sizeof bytes, bytes), KOR_ACPI_TABLE_NOT_FOUND);
    EXPECT_EQ(KorWritePciExConfig32(location, 0xE00 / 4, 1), KOR_ACPI_TABLE_NOT_FOUND);
    EXPECT_NE(host().functions().front()->readConfig32(0xE00), 1u);
}

}  // namespace
