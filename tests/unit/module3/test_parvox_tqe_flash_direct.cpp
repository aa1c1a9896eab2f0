// The Tqe's flash in the direct access modes (the part in debug mode): which flash slots each
// access mode takes, chosen at bring-up and again when the access is forced to the registers,
// and byte reads and writes over the flash access register's pins against the simulated part.
#include <gtest/gtest.h>

#include <vector>

#include "kor_flash_verify.h"
#include "kor_flash_window.h"
#include "kor_serial_flash.h"
#include "model/parvox/parvox_model.h"
#include "private/parvox_i_tqe.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

enum class Slots { HostInterface, Pins, Window };

// The firmware's status as a failing firmware gives it: the window mode.
KOR_STATUS FirmwareCorrupted(KOR_ADAPTER_HANDLE, bool* corrupted) {
    *corrupted = true;
    return KOR_SUCCESS;
}

void ExpectSlots(const KOR_ADAPTER_OPERATIONS& ops, Slots slots) {
    switch (slots) {
    case Slots::HostInterface:
        EXPECT_EQ(ops.ReadFlash8, &_KorTqeReadFlash8);
        EXPECT_EQ(ops.WriteFlash8, &_KorTqeWriteFlash8);
        EXPECT_NE(ops.EraseFlashImage, &_KorSerialFlashEraseImage);
        EXPECT_EQ(ops.WriteFlashImage, &_KorTqeWriteFlashImage);
        EXPECT_EQ(ops.VerifyFlash, &KorGenericVerifyFlash);
        return;
    case Slots::Pins:
        EXPECT_EQ(ops.ReadFlash8, &_KorSpiReadFlash8);
        EXPECT_EQ(ops.WriteFlash8, &_KorSpiWriteFlash8);
        break;
    case Slots::Window:
        EXPECT_EQ(ops.ReadFlash8, &KorMemReadFlash8);
        EXPECT_EQ(ops.WriteFlash8, &KorMemWriteFlash8);
        break;
    }
    EXPECT_EQ(ops.EraseFlashImage, &_KorSerialFlashEraseImage);
    // The image write and verify prepare the image before the serial write and the verify.
    EXPECT_NE(ops.WriteFlashImage, nullptr);
    EXPECT_NE(ops.WriteFlashImage, &_KorTqeWriteFlashImage);
    EXPECT_NE(ops.VerifyFlash, nullptr);
    EXPECT_NE(ops.VerifyFlash, &KorGenericVerifyFlash);
    // The rest stays with the firmware.
    EXPECT_EQ(ops.ReadFlash32, &_KorTqeReadFlash32);
    EXPECT_EQ(ops.WriteFlashRegion, &_KorParvoxHostIfWriteFlashRegion);
}

class ParvoxTqeDirectFlash : public ParvoxHost {
protected:
    hostsim::parvox::ParvoxModel& Model(uint8_t bus) {
        return static_cast<hostsim::parvox::ParvoxModel&>(Function(LocationText(bus, 0)).model());
    }
};

TEST_F(ParvoxTqeDirectFlash, SlotsFollowTheAccessMode) {
    const nlohmann::json debug = {{"debug_mode", 1}};
    struct Case {
        const char* name;
        uint16_t deviceId;
        bool debugMode;
        Slots slots;
    } const cases[] = {
        {"Tqe, secure mode", kTqe, false, Slots::HostInterface},
        {"Tqe, debug mode", kTqe, true, Slots::Pins},
        {"TQF_x, debug mode", 0x15AB, true, Slots::Pins},
        {"TQF_a, debug mode: always the firmware", 0x15C2, true, Slots::HostInterface},
    };
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0x41;
    for (const Case& c : cases) {
        functions.push_back(ParvoxFunction(c.deviceId, bus++, 0, c.debugMode ? debug : nlohmann::json::object()));
    }
    ASSERT_NO_FATAL_FAILURE(Start(functions));
    bus = 0x41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle, Location(bus++)), KOR_SUCCESS);
        ExpectSlots(Adapter(handle)->Operations, c.slots);
    }

    // A firmware that reports itself broken opens the window instead of the pins.
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle, Location(0x42)), KOR_SUCCESS);
    Adapter(handle)->Operations.GetFirmwareStatus = FirmwareCorrupted;
    _KorTqeInstallDirectFlashOperations(Adapter(handle));
    ExpectSlots(Adapter(handle)->Operations, Slots::Window);
}

// Forcing the access to the registers chooses the slots again from the mode read then.
TEST_F(ParvoxTqeDirectFlash, ForcingRegisterAccessChoosesTheSlotsAgain) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    ExpectSlots(Adapter(handle)->Operations, Slots::HostInterface);
    SetFault("debug_mode", 1);
    ASSERT_EQ(_KorForceAccessToFlashByRegisters(handle, true), KOR_SUCCESS);
    ExpectSlots(Adapter(handle)->Operations, Slots::Pins);
    SetFault("debug_mode", 0);
    ASSERT_EQ(_KorForceAccessToFlashByRegisters(handle, true), KOR_SUCCESS);
    ExpectSlots(Adapter(handle)->Operations, Slots::HostInterface);
}

// In debug mode the bytes come over the pins as the part holds them, the part is erased over
// them, and an image write programs it with its shadow RAM's checksum made anew (no firmware
// command is sent).
TEST_F(ParvoxTqeDirectFlash, BytesAndImagesGoOverThePinsInDebugMode) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe, 0x41, 0, {{"debug_mode", 1}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    hostsim::FlashStore& flash = *Model(0x41).firmwareFlash();
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &size), KOR_SUCCESS);
    ASSERT_GT(size, 0x8000u);
    for (uint32_t offset : {0u, 0x11u, 0x1000u}) {
        SCOPED_TRACE(offset);
        uint8_t expected = 0;
        ASSERT_TRUE(flash.read(offset, &expected, 1));
        uint8_t value = (uint8_t)~expected;
        ASSERT_EQ(KorReadFlash8(handle, offset, &value), KOR_SUCCESS);
        EXPECT_EQ(value, expected);
    }

    const uint32_t written = Model(0x41).hostInterface()->commandsSeen(0x32);
    constexpr uint32_t kImage = 0x8000;  // the two shadow-RAM banks, the smallest image
    std::vector<uint8_t> image(kImage);
    ASSERT_TRUE(flash.read(0, image.data(), kImage));
    auto word = [](const std::vector<uint8_t>& bytes, uint32_t index) {
        return (uint16_t)(bytes[2 * index] | bytes[2 * index + 1] << 8);
    };
    const uint16_t checksum = word(image, 0x3F);
    image[2 * 0x30] = (uint8_t)(image[2 * 0x30] + 1);  // a word the checksum covers, one larger
    // The whole part erased over the pins first: the image write's own erase is then not
    // what makes the new bits stick.
    ASSERT_EQ(KorEraseFlashImage(handle), KOR_SUCCESS);
    uint8_t beyond = 0;
    ASSERT_TRUE(flash.read(2 * kImage, &beyond, 1));
    EXPECT_EQ(beyond, 0xFF) << "erased";
    ASSERT_EQ(Adapter(handle)->Operations.WriteFlashImage(handle, image.data(), kImage, nullptr), KOR_SUCCESS);
    std::vector<uint8_t> stored(kImage);
    ASSERT_TRUE(flash.read(0, stored.data(), kImage));
    EXPECT_EQ(word(stored, 0x30), word(image, 0x30));
    EXPECT_EQ(word(stored, 0x3F), (uint16_t)(checksum - 1)) << "the checksum is made for the words written";
    EXPECT_EQ(Model(0x41).hostInterface()->commandsSeen(0x32), written) << "no firmware write";
}

}  // namespace
