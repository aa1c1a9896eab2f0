// The simulated 40-gigabit adapter: registers with their side effects (identity, resets on
// virtual time, shadow-RAM control, the device timer), the configuration-space window onto
// them, the PF and tools admin queues on DMA rings, the base driver's admin-command
// pass-through, and the firmware behind all of them. Functions of family "40g" get this
// model once registerSelkModel() has run.
//
// Registers and the PF rings live in the process; what every process of the host sees
// alike (the shadow-RAM view, resources, the tools queue's registers, a reset under way,
// the alternate RAM) lives in the mapped firmware RAM (selk_firmware_ram.h).
//
// Function fault knobs, besides the firmware's (selk_firmware.h) and the frame's
// register_fail:
//   fw_recovery     a mode code: 0x83048 bits 23:16 (11/48 and 12/49 recovery, 50, 51 ...);
//                   unset, the boot check's verdict shows there (selk_nvm_engine.h)
//   fw_no_answer    flag: ring commands are taken but never answered (the head stays);
//                   forwarded commands answer -ETIMEDOUT
//   aq_critical     counted: the next N ring commands are not answered and the send
//                   length register gets bit 30 (critical error)
//   tools_owner     flag: another agent holds the tools queue: its ring shows in the tools
//                   registers from when the model first sees the knob set (0 lets go)
//   qalloc_invalid  flag: 0x1C0400 reports no queues for the PF (bit 31 clear)
//   bar_unmapped    flag: configuration space shows no BAR0 address (the module then
//                   reaches the registers through the configuration window)
//   csr_window_dead flag: the configuration window's data dword reads all ones and
//                   writes through it are lost
//   reset_stuck     flag: a device reset never ends (0xB8188 bits 1:0 stay set)
//   uld_late        ms: after a device reset's state clears, 0xB6008 bits 3/4 come back
//                   this much later
//   bd_busy         counted: the next N pass-through transfers answer busy (-EBUSY)
//   flash_mib       2, 4 or 8: the chip's size when it is made (8 when unset)
//   blank_flash     flag, when the chip is made: it stays erased (blank mode: no firmware
//                   view, SRCTL writes and the flash control register's erases and lines;
//                   a chip blank at power-up stays in blank mode until the next one)
//   nvm_layout      1, when the chip of a MAC type 0x50003 part is made: the flat layout
//   flash_bar_exposed flag: 0xBE484 bit 3 shows the flash on the BAR, and the flash window
//                   serves the chip behind BAR0 (at 4 or 8 MB, as bits 8:6 and 5:4 place it;
//                   writes program the chip in blank mode only)
//   spi_busy, spi_error, spi_size_mismatch  counted: the SPI controller of MAC type
//                   0x50003 reads busy once more / ends a transfer with its error bit; a
//                   transfer past the chip's end ends with the error bit
//   bd_write_busy_ms ms: the driver's status byte reads "writing" this long after a write
//   bd_commit_busy_ms ms: after the last piece of a module write the driver's status byte
//                   reads busy this long (the driver commits the module)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/factory_image_request.h"
#include "model/selk/selk_bit_bang.h"
#include "model/selk/selk_data_path.h"
#include "model/selk/selk_virtual_functions.h"
#include "model/selk/selk_firmware.h"
#include "model/selk/selk_firmware_ram.h"
#include "model/selk/selk_interrupts.h"
#include "model/selk/selk_mdio.h"
#include "model/selk/selk_pe_engine.h"
#include "model/selk/selk_registers.h"
#include "model/selk/selk_test_modes.h"

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {
class SpiController;
class SpiNor;
}  // namespace hostsim::vexa

namespace hostsim::selk {

// The base driver's NVM-access modules of the pass-through reads.
constexpr uint32_t kDriverModuleAq = 0;         // write-back, events
constexpr uint32_t kDriverModuleFeatures = 14;  // 16 feature bytes
constexpr uint32_t kDriverModuleStatus = 15;    // one status byte
// Driver status bytes.
constexpr uint8_t kDriverReady = 0;
constexpr uint8_t kDriverReading = 1;
constexpr uint8_t kDriverWriting = 2;
constexpr uint8_t kDriverBusy = 3;
constexpr uint8_t kDriverError = 5;
constexpr uint32_t kDriverFeatureBytes = 16;
// How long the firmware takes for a forwarded NVM write (the driver reports "writing").
constexpr uint64_t kForwardedNvmWriteMs = 500;

class SelkModel : public DeviceModel, public FirmwareDevice {
public:
    explicit SelkModel(Function& function);
    ~SelkModel() override;

    bool readRegister(uint32_t offset, uint32_t* value) override;
    bool writeRegister(uint32_t offset, uint32_t value) override;
    int nvmAccess(NvmRequest& request) override;
    uint32_t readConfigDword(uint32_t offset, uint32_t stored) override;
    void writeConfigDword(uint32_t offset, uint32_t value) override;
    void addToShow(nlohmann::json& state) override;
    // Power off and on: rings, resources and a reset under way are gone, a commit that power
    // cut short is settled, and the firmware boots through the boot check.
    void powerCycle() override;
    bool powerLost() override;

    uint64_t nowNs() const override;
    bool readPhysicalRegister(uint32_t offset, uint32_t* value) override;
    bool writePhysicalRegister(uint32_t offset, uint32_t value) override;
    // The flash window behind BAR0 while the flash is exposed on the BAR.
    uint32_t windowBeyondBar0() const override;
    // The MSI-X BAR, which follows BAR0: its table and pending bits (selk_interrupts.h), reached
    // by the host's accesses of that BAR only (not by BAR0 offsets or the firmware's commands).
    bool takesWidth(uint32_t offset) const override;
    bool readSized(uint32_t offset, uint32_t width, uint32_t* value) override;
    bool writeSized(uint32_t offset, uint32_t width, uint32_t value) override;
    bool phyCommand(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc) override {
        return vfs_->command(d, buffer, dataBack, rc) || dataPath_->command(d, buffer, dataBack, rc) ||
               phys_->command(d, buffer, dataBack, rc);
    }
    void fillVsiProperties(std::vector<uint8_t>& buffer) override { dataPath_->fillVsiProperties(buffer); }
    DataPath& dataPath() { return *dataPath_; }
    VirtualFunctions& virtualFunctions() { return *vfs_; }
    ExternalPhys& phys() { return *phys_; }
    // The protocol engine's control plane (selk_pe_engine.h).
    ProtocolEngine& protocolEngine() { return *pe_; }

    Firmware& firmware() { return *firmware_; }
    FirmwareRam& ram() { return *ram_; }
    FlashStore& flash() { return *flash_; }
    // The state `hostsim show` reports as the function's "firmware".
    nlohmann::json report();
    // The state `hostsim show` reports as the function's "flash".
    nlohmann::json flashReport();
    // The state `hostsim show` reports as the function's "manufacturing": the secure section
    // and the sub-id area.
    nlohmann::json manufacturingReport();

private:
    bool isToolsRegister(uint32_t offset, uint32_t* index) const;
    uint32_t ring(uint32_t offset);
    void setRing(uint32_t offset, uint32_t value);
    void clearQueue(const QueueRegisters& q);
    void applyForeignToolsOwner();
    void followDeviceResets();
    void processSend(const QueueRegisters& q, EventRoute route);
    void deliverEvents(const QueueRegisters& q, EventRoute route);
    // A device reset from `startNs` on (0: now).
    void startReset(ResetKind kind, uint64_t startNs = 0);
    // The registers of the auto-load module a reset of `kind` loads (selk_autoload.h).
    void loadAutoload(ResetKind kind);
    void finishResetIfDone();
    bool resetRunning();
    bool loadDone();
    uint32_t resetDelayMs();
    void readShadowRamWord(uint32_t control);
    // The flash's own registers: control (erases, software access, bit-banged lines), EMP
    // writes, the window, and on MAC type 0x50003 the SPI controller.
    bool readFlashRegister(uint32_t offset, uint32_t stored, uint32_t* value);
    bool writeFlashRegister(uint32_t offset, uint32_t value);
    // No firmware runs: the chip was blank at power-up (a firmware starts only at the next
    // one), or it holds no valid bank now.
    bool flashBlank() const;
    // The chip's status register protects its array (programs and erases are ignored).
    bool chipProtected() const;
    // Where the flash window sits in the BAR (bits 8:6 and 5:4 of 0xBE484) and its length.
    bool flashWindow(uint32_t* start, uint32_t* length) const;
    bool readFlashWindow(uint32_t offset, uint32_t* value);
    bool writeFlashWindow(uint32_t offset, uint32_t value);
    // The pass-through: a forwarded command, the write-back and event reads, status, features.
    int passThrough(NvmRequest& request);
    int executeForwarded(std::vector<uint8_t> command, NvmRequest& request);
    // The driver's NVM writes: module pieces, shadow-RAM words, the checksum commit, erases.
    int driverWrite(NvmRequest& request);
    void takeDriverEvents();
    uint8_t driverStatus();
    bool consume(const char* knob);

    std::unique_ptr<FlashStore> flash_;
    std::unique_ptr<vexa::SpiNor> nor_;
    std::unique_ptr<BitBangLines> lines_;
    std::unique_ptr<vexa::SpiController> spi_;
    std::unique_ptr<FirmwareRam> ram_;
    std::unique_ptr<Firmware> firmware_;
    std::unique_ptr<VirtualClock> ownClock_;
    std::unique_ptr<ExternalPhys> phys_;
    std::unique_ptr<DataPath> dataPath_;
    std::unique_ptr<VirtualFunctions> vfs_;
    std::unique_ptr<ProtocolEngine> pe_;
    std::unique_ptr<Interrupts> interrupts_;
    std::unique_ptr<LaneBlocks> lanes_;  // behind the indirect window
    uint32_t windowAddress_ = 0;
    bool blankSincePowerUp_ = false;
    uint32_t seenResetCount_ = 0;
    uint32_t pfCount_ = 1;
    // The pass-through's last answer (descriptor and data), a command coming in pieces, and
    // the last event of each opcode the base driver took.
    std::vector<uint8_t> lastAnswer_;
    std::vector<uint8_t> pending_;
    uint32_t pendingOffset_ = 0;
    std::map<uint16_t, std::vector<uint8_t>> driverEvents_;
    uint32_t driverWriteNext_ = 0;      // the offset an open module write continues at (0: none open)
    uint64_t driverCommitUntilNs_ = 0;  // the driver commits a module written to its end until then
};

// The spec a function's new flash chip is made from (its identity, MAC and knobs).
FactorySpec factorySpecOf(Function& function);
// The raw flash image of the function's factory layout with the versions `hostsim image` chose.
std::vector<uint8_t> factoryImageOf(Function& function, const FactoryImageVersions& versions);

void registerSelkModel();

}  // namespace hostsim::selk
