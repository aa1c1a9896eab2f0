// The identification EEPROM beside the external PHY on a simulated board: byte-wise reads and
// writes over I2C with their progress, the write-protect pin cleared around a write and
// restored afterwards (also after a failed byte), the boards without the pin, and the size
// check before any traffic.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "kor_status.h"
#include "test_vexa_bringup_fixture.h"

namespace {

constexpr uint16_t kGpioNode = 0x0130;  // the board's GPIO expander node
constexpr uint8_t kWriteProtectPin = 5;

// Opens one board at a time and releases it before the simulated host goes down. Read and
// WriteProtected record a failing call as a test failure, so tests can compare their results
// directly.
class VexaIdEeprom : public vexatest::VexaHost {
protected:
    void Open(const std::map<std::string, int64_t>& settings) {
        StartHost({vexatest::VexaFunction(0xA0, 0, 0x1592, settings)});
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(0xA0, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        // Every test here needs a board whose EEPROM the module has found, so a wrong setting is
        // caught at this point.
        ASSERT_TRUE(KorIsPhyIdNvmSupported(handle_));
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    std::vector<uint8_t> Read(uint32_t length) {
        // Filled with 0 while an erased chip reads 0xFF, so bytes that were never fetched do not
        // look erased.
        std::vector<uint8_t> bytes(length, 0);
        EXPECT_EQ(KorReadPhyIdNvmImage(handle_, bytes.data(), length, nullptr), KOR_SUCCESS);
        return bytes;
    }
    // The pin is active high: a high level means that the chip ignores writes.
    bool WriteProtected() {
        bool high = false;
        EXPECT_EQ(KorGetGpioPinValue(handle_, kGpioNode, kWriteProtectPin, &high), KOR_SUCCESS);
        return high;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

// Two seeds give images that differ at every index. Seed 0x40 starts 40, 47, 4E and seed 0x90
// starts 90, 97, 9E, so each byte read back tells which image it came from.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = (uint8_t)(seed + i * 7);
    }
    return bytes;
}

TEST_F(VexaIdEeprom, WriteClearsTheWriteProtectionAndRestoresIt) {
    Open({{"netlist_id_eeprom", 0x43}});
    EXPECT_EQ(Read(16), std::vector<uint8_t>(16, 0xFF)) << "a new EEPROM is erased";
    EXPECT_TRUE(WriteProtected());
    // A byte write does not touch the pin, so the protected chip keeps its byte.
    EXPECT_EQ(KorWritePhyIdNvm8(handle_, 3, 0x12), KOR_SUCCESS);
    uint8_t value = 0;
    EXPECT_EQ(KorReadPhyIdNvm8(handle_, 3, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xFF);

    const std::vector<uint8_t> image = Pattern(48, 0x21);
    ASSERT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(Read(48), image);
    EXPECT_TRUE(WriteProtected()) << "the pin is high again after the write";
    // Reads the last byte of the image by the byte call, so both ways of reading must agree on the
    // offset.
    EXPECT_EQ(KorReadPhyIdNvm8(handle_, 47, &value), KOR_SUCCESS);
    EXPECT_EQ(value, image[47]);
}

TEST_F(VexaIdEeprom, FailedByteEndsTheWriteAndStillRestoresThePin) {
    Open({{"netlist_id_eeprom", 0x43}});
    const std::vector<uint8_t> image = Pattern(8, 0x40);
    ASSERT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
    hostsim::PciLocation location;
    location.bus = 0xA0;
    // The setting counts writes from 1: with 3 the first two bytes go through and the one at index
    // 2 fails. The chip then holds 90, 97 and, from index 2 on, the old 4E.
    host().function(location)->update([](hostsim::FunctionDescription& d) { d.faults["id_eeprom_write_fail_at"] = 3; });
    const std::vector<uint8_t> other = Pattern(8, 0x90);
    EXPECT_EQ(KorWritePhyIdNvmImage(handle_, other.data(), (uint32_t)other.size(), nullptr), KOR_MPHY_WRITE_FAILED);
    EXPECT_TRUE(WriteProtected());
    const std::vector<uint8_t> now = Read(8);
    EXPECT_EQ(now[0], other[0]);
    EXPECT_EQ(now[1], other[1]);
    EXPECT_EQ(now[2], image[2]) << "the failed byte and those after it were not written";
    EXPECT_EQ(now[7], image[7]);
}

TEST_F(VexaIdEeprom, BoardsWithoutThePinWriteDirectly) {
    struct Case {
        const char* name;
        std::map<std::string, int64_t> settings;
    };
    const Case cases[] = {
        {"node type 8 without a write-protect pin", {{"netlist_id_eeprom", 0x43}, {"id_eeprom_no_wp_pin", 1}}},
        {"node type 7", {{"netlist_id_eeprom", 0x10}}},
    };
    // Both boards start together on neighbouring buses. The loop below opens them in table order
    // by counting the bus up, so the two orders have to match.
    StartHost({vexatest::VexaFunction(0xA0, 0, 0x1592, cases[0].settings),
               vexatest::VexaFunction(0xA1, 0, 0x1592, cases[1].settings)});
    uint8_t bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KorInitializeAdapter(vexatest::Location(bus++, 0), nullptr, &handle_, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        ASSERT_TRUE(KorIsPhyIdNvmSupported(handle_));
        const std::vector<uint8_t> image = Pattern(12, 0x05);
        EXPECT_EQ(KorWritePhyIdNvmImage(handle_, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
        EXPECT_EQ(Read(12), image);
        bool high = false;
        // These boards have no such pin to read, so the image write above must have succeeded
        // without driving one.
        EXPECT_EQ(KorGetGpioPinValue(handle_, kGpioNode, kWriteProtectPin, &high), KOR_AQ_COMMAND_FAILED);
        uint16_t node = 0;
        uint8_t pin = 0;
        // The same lookup names the write-protect pin on boards that have it; here its answer is
        // that there is none.
        EXPECT_EQ(KorGetGpioNode(handle_, 0x0120, 0x48, 11, &node, &pin), KOR_GPIO_NOT_FOUND);
        EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        // Cleared so that TearDown does not release the handle a second time.
        handle_ = nullptr;
    }
}

// The callback gets only a percentage and no context pointer, so the values are collected in a
// global that has to be cleared before use.
std::vector<uint8_t> gProgress;
void RecordProgress(uint8_t percent) { gProgress.push_back(percent); }

TEST_F(VexaIdEeprom, ProgressAndSizeChecks) {
    Open({{"netlist_id_eeprom", 0x43}});
    gProgress.clear();
    std::vector<uint8_t> bytes(25);
    ASSERT_EQ(KorReadPhyIdNvmImage(handle_, bytes.data(), 25, RecordProgress), KOR_SUCCESS);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 25; i += 2) {
        // For 25 bytes this is 4 * i, which makes 13 calls. The last one is at i = 24 with 96, so
        // 100 is not reported.
        expected.push_back((uint8_t)(i * 100 / 25));
    }
    EXPECT_EQ(gProgress, expected);  // every second byte: 0, 8, 16, ..., 96

    // Larger than the EEPROM: refused before any byte is written.
    const std::vector<uint8_t> big(4097, 0x00);
    EXPECT_EQ(KorWritePhyIdNvmImage(handle_, big.data(), 4097, nullptr), KOR_INVALID_PARAMETER);
    // The refused image was all zeros, so a single byte written at the start would show against
    // the erased 0xFF.
    EXPECT_EQ(Read(4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(KorReadPhyIdNvmImage(handle_, nullptr, 4, nullptr), KOR_INVALID_PARAMETER);
    // A length of 0 is refused too, not treated as a write with nothing to do.
    EXPECT_EQ(KorWritePhyIdNvmImage(handle_, big.data(), 0, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace
