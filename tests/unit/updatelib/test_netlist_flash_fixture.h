// A 100-gigabit device record over a flash image in memory, for the netlist and GFID tests: a
// small adapter module, registered for the family, serves the access layer's flash, shadow-RAM
// and module operations from the simulator's factory image (the layout the simulated adapter
// has), writes module updates into the free bank, and answers the firmware's module check with
// what the test sets. The user log is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "model/vexa/vexa_flash_layout.h"
#include "test_fake_adapter_fixture.h"

namespace netlisttest {

// What the adapter module holds and answers.
struct FlashAdapter {
    std::vector<uint8_t> flash;
    KOR_STATUS validateAnswer = 0;  // of ValidateModuleForUpdate
    KOR_STATUS updateAnswer = 0;    // of UpdateFlashModuleEx (0 writes the free bank)
    uint32_t validatedLength = 0;
    uint32_t updateFlags = 0;
    std::vector<uint8_t> written;   // the last module update
    uint32_t failReadsAt = 0;       // a flash read at this byte offset fails (0: none)
    std::vector<uint8_t> phyIdNvm;  // the PHY identity NVM (read one byte at a time)
};
FlashAdapter& adapter();

uint16_t Word(const std::vector<uint8_t>& bytes, uint32_t byteOffset);
void PutWord(std::vector<uint8_t>& bytes, uint32_t byteOffset, uint16_t value);

class NetlistFlashTest : public fakeadapter::FakeAdapterTest {
protected:
    void SetUp() override;
    // Builds the flash from the options, opens the adapter and fills the device's table.
    void Open(const hostsim::vexa::FactoryImageOptions& options = {});

    // The running netlist bank (bank bit clear: the first one) and the free one.
    uint32_t RunningBank() const;
    uint32_t FreeBank() const;
    // Shadow-RAM word of the valid bank (bank 0 in the factory image).
    void SetShadowRamWord(uint32_t word, uint16_t value);

    // Writes a file below the temporary folder; returns its path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);

    VEM_FUNCTION function_ = {};
    hostsim::vexa::FactoryImageOptions options_;
};

}  // namespace netlisttest
