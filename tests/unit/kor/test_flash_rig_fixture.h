// A test adapter whose flash slots run on simulated flash chips: the serial NOR chip behind
// bit-banged pins in register 0x1C (clock 0x1, chip select 0x2, data out 0x4, data in 0x8), with
// the adapter's 32-bit register slots leading to the pins, on a simulated host that keeps virtual
// time, so that the chips' program and erase times and the methods' waits cost nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host_fixture.h"
#include "kor_adapter.h"
#include "kor_flash_parts.h"
#include "model/flash_store.h"
#include "model/serial_nor_chip.h"

namespace flashrig {

constexpr uint32_t kPinRegister = 0x1C;
constexpr uint32_t kClock = 0x1;
constexpr uint32_t kChipSelect = 0x2;
constexpr uint32_t kDataOut = 0x4;
constexpr uint32_t kDataIn = 0x8;

// The chip times the rig gives every part (well inside the methods' poll budgets).
constexpr uint64_t kPageProgramNs = 700000;
constexpr uint64_t kWordProgramNs = 10000;
constexpr uint64_t kEraseNsPerKiB = 10000000;

// The chip a part of the access layer's table describes: its identification, its erase
// opcodes and units, and word programming when the part's strategy is word programming.
hostsim::SerialNorPart ChipFor(const KOR_FLASH_PART& part, uint32_t size);

// Virtual time in nanoseconds, as the OS layer's clock gives it.
uint64_t NowNs();

class FlashRig : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fits a serial chip of `size` bytes answering as the table row of `jedecId`, and applies
    // that row to the adapter's flash information (as identification would).
    void FitSerialPart(uint16_t jedecId, uint32_t size);
    // Fits the chip for `part` as given (a row the test changed) and applies it.
    void FitSerialPart(const KOR_FLASH_PART& part, uint32_t size);

    std::vector<uint8_t> ChipBytes(uint32_t offset, uint32_t length);
    void FillChip(uint32_t offset, const std::vector<uint8_t>& bytes);
    // Opcodes the chip saw since the last call.
    std::vector<uint8_t> TakeOpcodes();

    KorAdapter* adapter_ = nullptr;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    std::unique_ptr<hostsim::FlashStore> store_;
    std::unique_ptr<hostsim::SerialNorChip> chip_;
    std::unique_ptr<hostsim::SerialNorPins> pins_;
    int preAccess_ = 0;
    int postAccess_ = 0;
    int storeSerial_ = 0;
};

// Test patterns.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed);

}  // namespace flashrig
