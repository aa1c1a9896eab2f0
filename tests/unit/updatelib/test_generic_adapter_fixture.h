// A gigabit device record over an adapter held in memory, for the EEPROM module and the
// generic NVM update tests: a small adapter module, registered for the gigabit family, serves
// the access layer's EEPROM, flash and image operations from the words and bytes the test
// sets, records what is written, and answers the failures the test asks for. The user log is
// captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "test_fake_adapter_fixture.h"

namespace generictest {

// What the adapter holds and answers.
struct GenericAdapter {
    KOR_MAC_TYPE macType = 0x40;
    uint32_t eepromType = 1;       // 0/1 physical EEPROM, 2 shadow RAM at the start of the flash
    std::vector<uint16_t> eeprom;  // the words (type 2: kept in step with the flash)
    std::vector<uint8_t> flash;    // flash devices only
    uint32_t shadowRamBytes = 0;   // the shadow-RAM module: this many bytes at an image's start
    // Answers.
    KOR_STATUS writeEepromAnswer = 0;
    KOR_STATUS writeFlashAnswer = 0;
    KOR_STATUS validateAnswer = 0;   // the image check before an update
    KOR_STATUS signatureAnswer = 0;  // the signature check (flags 1)
    KOR_STATUS checksumAnswer = 0;
    KOR_STATUS readBufferAnswer = 0;
    int32_t corruptWordOnWrite = -1;               // an EEPROM write leaves this word changed
    std::vector<uint32_t> eepromFlashSizes = {0};  // successive answers of the EEPROM-flash size
    // Seen.
    uint32_t eepromFlashSizeCalls = 0;
    uint32_t eepromWrites = 0;
    uint32_t flashWrites = 0;
    uint32_t flashWriteFlags = 0;
    uint32_t validateFlags = 0;
    std::vector<uint8_t> flashWritten;  // the last flash image written
};
GenericAdapter& adapter();

class GenericAdapterTest : public fakeadapter::FakeAdapterTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the adapter as the test set it up and fills the device's table.
    void Open();

    // Writes a file below the temporary folder; returns its path.
    std::string WriteFile(const std::string& name, const std::string& text);
    std::string WriteWords(const std::string& name, const std::vector<uint16_t>& words);
};

}  // namespace generictest
