// A device and an image in memory for the preservation tests, the user log captured to a
// string, and the allocation check around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "host_fixture.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/vem_preserve.h"
#include "support.h"

namespace preserve_test {

// The device: EEPROM words and flash bytes (kept in step for the words the EEPROM holds).
struct Device {
    std::vector<uint16_t> eeprom;
    std::vector<uint8_t> flash;
    VEM_MEMORY_NVM memory{};

    Device(KOR_MAC_TYPE macType, uint32_t words, uint32_t flashBytes = 0, uint32_t eepromType = VEM_EEPROM_TYPE_SPI)
        : eeprom(words, 0),
          flash(flashBytes, 0xFF) {
        memory.MacType = macType;
        memory.EepromType = eepromType;
    }
    // Sets a word of the EEPROM (and the flash copy of it, when the flash is that large).
    void set(uint32_t word, uint16_t value) {
        if (word < eeprom.size()) {
            eeprom[word] = value;
        }
        setFlashWord(word, value);
    }
    void setFlashWord(uint32_t word, uint16_t value) {
        if (2ull * word + 1 < flash.size()) {
            flash[2 * word] = (uint8_t)(value & 0xFF);
            flash[2 * word + 1] = (uint8_t)(value >> 8);
        }
    }
    VEM_NVM_SOURCE source() {
        memory.Eeprom = eeprom.data();
        memory.EepromWords = (uint32_t)eeprom.size();
        memory.Flash = flash.empty() ? nullptr : flash.data();
        memory.FlashBytes = (uint32_t)flash.size();
        return VemMakeMemoryNvmSource(&memory);
    }
};

// An image of 16-bit words (EEPROM kind) or of bytes (the flash kinds).
struct Image {
    std::vector<uint8_t> bytes;
    VEM_IMAGE_HANDLE handle{};

    explicit Image(uint32_t words, uint32_t type = VEM_IMAGE_EEPROM) : bytes(2ull * words, 0) {
        handle.ImageType = type;
    }
    void set(uint32_t word, uint16_t value) {
        bytes[2 * word] = (uint8_t)(value & 0xFF);
        bytes[2 * word + 1] = (uint8_t)(value >> 8);
    }
    uint16_t get(uint32_t word) const { return (uint16_t)(bytes[2 * word] | (bytes[2 * word + 1] << 8)); }
    uint32_t words() const { return (uint32_t)(bytes.size() / 2); }
    VEM_IMAGE_HANDLE* h() {
        handle.Buffer = bytes.data();
        handle.Payload = bytes.data();
        handle.BufferSize = (uint32_t)bytes.size();
        handle.PayloadSize = handle.ImageType == VEM_IMAGE_EEPROM ? words() : (uint32_t)bytes.size();
        return &handle;
    }
};

// The fill of word i: every bit of the device's word differs from the image's, so that any
// bit taken from the device shows.
inline uint16_t DeviceWord(uint32_t i) { return (uint16_t)(0xA5A5 ^ (i * 0x0111)); }
inline uint16_t ImageWord(uint32_t i) { return (uint16_t)~DeviceWord(i); }
inline void Fill(Device& device, Image& image) {
    for (uint32_t i = 0; i < device.eeprom.size() || 2ull * i + 1 < device.flash.size(); ++i) {
        device.set(i, DeviceWord(i));
    }
    for (uint32_t i = 0; i < image.words(); ++i) {
        image.set(i, ImageWord(i));
    }
}

// The memory device's reads, counted, with the N-th one failing.
struct FailingReads {
    static inline uint32_t count = 0;
    static inline uint32_t failAt = 0;
    static bool Fails() { return ++count == failAt; }
    static KOR_STATUS ReadEeprom16(void* context, uint32_t word, uint16_t* value) {
        return Fails() ? 0xC86A2000 : VemMemoryNvmSourceOps.ReadEeprom16(context, word, value);
    }
    static KOR_STATUS ReadEepromBuffer16(void* context, uint32_t word, uint32_t n, uint16_t* words) {
        return Fails() ? 0xC86A2000 : VemMemoryNvmSourceOps.ReadEepromBuffer16(context, word, n, words);
    }
    static KOR_STATUS ReadFlash8(void* context, uint32_t byte, uint8_t* value) {
        return Fails() ? 0xC86A2000 : VemMemoryNvmSourceOps.ReadFlash8(context, byte, value);
    }
    static VEM_NVM_SOURCE_OPS Ops() {
        VEM_NVM_SOURCE_OPS ops = VemMemoryNvmSourceOps;
        ops.ReadEeprom16 = ReadEeprom16;
        ops.ReadEepromBuffer16 = ReadEepromBuffer16;
        ops.ReadFlash8 = ReadFlash8;
        return ops;
    }
};

class PreserveTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = lumora_test::OutstandingAllocations();
        VemClearOptionFlags(0xFFFFFFFFu);
        logPath = dir.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        VemInitializePreserveReport(&report);
    }
    void TearDown() override {
        VemFreePreserveReport(&report);
        VemCloseLogFile();
        VemClearOptionFlags(0xFFFFFFFFu);
        VemSetFamilyPreserveRoutines(nullptr);
        EXPECT_EQ(lumora_test::OutstandingAllocations(), baseline);
    }
    std::string Log() {
        VemCloseLogFile();
        std::string text = lumora_test::readFile(logPath);
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);  // the next text starts on an empty log
        VemOpenLogFile(logPath.c_str());
        return text;
    }
    // The outcome the report gives the first entry of the id (0 when none).
    uint32_t Outcome(uint32_t id) const {
        for (VEM_LIST_ITEM* item = VemListGetHead(&report.Entries); item != nullptr; item = VemListGetNextItem(item)) {
            const auto* entry = static_cast<const VEM_PRESERVE_ENTRY*>(VemListGetItemData(item));
            if (entry->Id == id) {
                return entry->Outcome;
            }
        }
        return 0;
    }

    int64_t baseline = 0;
    lumora_test::TempDir dir;
    std::string logPath;
    VEM_PRESERVE_REPORT report{};
};

}  // namespace preserve_test
