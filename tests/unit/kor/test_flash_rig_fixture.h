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
#include "host/pci_location.h"
#include "model/flash_store.h"
#include "model/flsw_registers.h"
#include "model/parallel_flash_chip.h"
#include "model/serial_nor_chip.h"

namespace flashrig {

constexpr uint32_t kPinRegister = 0x1C;
constexpr uint32_t kClock = 0x1;
constexpr uint32_t kChipSelect = 0x2;
constexpr uint32_t kDataOut = 0x4;
constexpr uint32_t kDataIn = 0x8;

// The function whose register file stands in for the mapped flash window, and where the window
// starts in it.
const hostsim::PciLocation kWindowFunction{0, 0x5e, 0, 0};
constexpr uint32_t kWindowRegister = 0x40;

// Where the test adapter has its FLSW registers.
constexpr uint32_t kFlswControl = 0x12010;
constexpr uint32_t kFlswData = 0x12014;
constexpr uint32_t kFlswBurstCount = 0x12018;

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

    // Fits a parallel chip of `size` bytes with the id and programming given behind the adapter's
    // byte-wide flash operations; the flash information gets the id, window and part size.
    void FitParallelPart(uint16_t id, hostsim::ParallelProgramming programming, uint32_t size);
    // Each byte read of the parallel chip takes this long on the virtual clock (0: no time).
    void SlowParallelReads(uint32_t microseconds);

    // Maps the window over the register file of kWindowFunction from kWindowRegister (the
    // program in tool-driver mode); the reported flash size becomes `reportedSize` and the
    // adapter gets ownership operations that the test watches.
    void MapWindow(uint32_t reportedSize);
    void FillWindow(uint32_t offset, const std::vector<uint8_t>& bytes);
    // Gives the adapter the watched ownership operations and a reported flash size.
    void WatchOwnership(uint32_t reportedSize);
    // Puts the FLSW registers (kFlswControl, kFlswData, kFlswBurstCount) in front of the serial
    // chip fitted last, with the reported flash size of the chip.
    void FitFlsw();
    std::vector<uint8_t> WindowBytes(uint32_t offset, uint32_t length);

    // Leads the register slots to pins_ again after a test replaced the chip and pins.
    void ReroutePins();

    std::vector<uint8_t> ChipBytes(uint32_t offset, uint32_t length);
    void FillChip(uint32_t offset, const std::vector<uint8_t>& bytes);
    // Opcodes the chip saw since the last call.
    std::vector<uint8_t> TakeOpcodes();

    KorAdapter* adapter_ = nullptr;
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    std::unique_ptr<hostsim::FlashStore> parallelStore_;
    std::unique_ptr<hostsim::ParallelFlashChip> parallel_;
    KOR_DEVICE device_{};
    void* mapped_ = nullptr;
    bool osAdapter_ = false;
    uint32_t reportedSize_ = 0;
    std::unique_ptr<hostsim::FlashStore> store_;
    std::unique_ptr<hostsim::SerialNorChip> chip_;
    std::unique_ptr<hostsim::SerialNorPins> pins_;
    std::unique_ptr<hostsim::FlswRegisters> flsw_;
    int preAccess_ = 0;
    int postAccess_ = 0;
    int storeSerial_ = 0;
};

// The ownership operations of a rig with a window: what they were asked, and the acquisition
// (1-based) from which they refuse.
struct RigOwnership {
    std::vector<uint32_t> taken;
    int released = 0;
    uint32_t refuseFrom = 0;
    KOR_STATUS refusal = 0xC86A2044;
};
RigOwnership& Ownership();

// Test patterns.
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed);

}  // namespace flashrig
