// The simulated 100-gigabit adapter: registers with their side effects, the tools-queue CSR
// mailbox, the DMA admin rings and the firmware behind both. Functions of family "100g"
// get this model once registerVexaModel() has run (the model's own file also registers it
// when it is linked in).
//
// Function fault knobs, besides the firmware's (vexa_firmware.h) and the frame's
// register_fail / nvm_busy / nvm_errno:
//   fw_not_ready   flag: the readiness register never shows every unit loaded
//   fw_recovery    value: the firmware runs in recovery; the mode code in 0x83048 bits 23:16
//                  (1 stands for 0x0B)
//   fw_no_answer   flag: commands are taken but never answered (mailbox stays pending,
//                  the ring head does not move)
//   fw_critical    flag: like fw_no_answer, and the send ring reports a critical error
//   tools_owner    flag: another agent holds the tools queue (owner word and a stamp taken
//                  when the knob is first seen, its ring in the tools queue registers)
//   csr_disabled   flag: the CSR mailbox reports itself disabled
//   sideband_locked flag: the sideband enable byte does not take 0xFF
//   blank_flash    value: 1 blank flash, 2 blank and globally blank (the SPI controller
//                  then cannot reach the chip); set before the flash is first made, the
//                  chip also stays erased. A flash without a valid shadow-RAM bank reads
//                  as blank too.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_registers.h"
#include "model/vexa/vexa_bit_bang.h"
#include "model/vexa/vexa_data_path.h"
#include "model/vexa/vexa_dpll_upgrade.h"
#include "model/vexa/vexa_interrupts.h"
#include "model/vexa/vexa_status_registers.h"
#include "model/vexa/vexa_spi_flash.h"

namespace hostsim::vexa {

// The registers of one queue's pair of rings (send, then receive).
struct RingRegisters {
    uint32_t baseLow, baseHigh, length, head, tail;
};
struct QueueRegisters {
    RingRegisters send;
    RingRegisters receive;
};

// Admin queue (standard register set), its tools set, mailbox, sideband, and the two
// further firmware queues.
extern const std::array<QueueRegisters, 6> kQueueRegisters;
constexpr size_t kAdminQueue = 0;
constexpr size_t kToolsQueue = 1;

class VexaModel : public DeviceModel {
public:
    explicit VexaModel(Function& function);
    ~VexaModel() override;

    bool readRegister(uint32_t offset, uint32_t* value) override;
    bool writeRegister(uint32_t offset, uint32_t value) override;
    int nvmAccess(NvmRequest& request) override;
    int registerTransfer(uint32_t command, uint32_t config, uint32_t offset, uint8_t* data, uint32_t length) override;

    Firmware& firmware() { return *firmware_; }
    // Current calendar time in seconds as the host's clock reports it (virtual time included).
    uint32_t nowSeconds() const;
    uint64_t nowNs() const;
    // Another agent takes the tools queue now: its owner marker and stamp in the mailbox,
    // its ring in the tools queue registers.
    void claimToolsQueueForOtherAgent(uint32_t stamp);
    // The adapter loses power and comes back: resets, pending activations load, the
    // firmware's RAM (the shadow-RAM view) is rebuilt from the flash.
    void powerCycle() override;
    bool powerLost() override { return firmware_->nvm().powerLost(); }
    // `hostsim show`: the flash report (vexa_flash_report.cpp).
    void addToShow(nlohmann::json& state) override;

private:
    // The function's register file (a register no block of the model owns).
    __attribute__((always_inline)) uint32_t stored(uint32_t offset) const { return function_.storedRegister(offset); }
    __attribute__((always_inline)) void store(uint32_t offset, uint32_t value) {
        function_.storeRegister(offset, value);
    }
    void applyForeignOwner();
    // Whether a transfer is a register access through the base driver's NVM channel (else it
    // is an ordinary NVM transfer).
    static bool isRegisterTransfer(uint32_t command, uint32_t config, uint32_t offset, uint32_t length) {
        // Lengths 1, 2 and 4: the bits of 0x16.
        return (command == 11 || command == 12) && (config & 0xFFF) == kNvmOpen && length <= 4 &&
               ((0x16u >> length) & 1) != 0 && offset < kBar0Size;
    }
    // Such an access, its bytes in `data`: the answer of the transfer.
    inline int accessRegisterOverNvm(uint32_t command, uint32_t offset, uint8_t* data, uint32_t length);
    // readRegister() in line for the model's own callers: the checks every access makes and the
    // mailbox's data registers; any other register through readBlockRegister.
    inline bool readRegisterHere(uint32_t offset, uint32_t* value);
    bool readBlockRegister(uint32_t offset, uint32_t* value);
    void runCsrCommand();
    void processSend(size_t queue);
    void deliverEvents(size_t queue);
    void clearQueueRegisters(size_t queue);
    void resetDevice(bool pfOnly, bool emp = false);
    // Carries out an EMP reset answered on the rings once its time has come (see
    // kEmpResetDelayNs); every register access checks first.
    void takeDueEmpReset() {
        if (empResetDueNs_) {
            takeEmpResetIfDue();
        }
    }
    void takeEmpResetIfDue();
    uint32_t nvmStatusValue();
    uint32_t flashAccessValue();
    uint32_t readinessValue();

    std::unique_ptr<Firmware> firmware_;
    std::unique_ptr<SpiController> spi_;
    std::unique_ptr<BitBangPins> bitBang_;
    std::unique_ptr<RdaAccess> rda_;
    std::unique_ptr<VirtualClock> ownClock_;
    std::unique_ptr<DpllUpgrade> dpll_;
    bool foreignOwnerApplied_ = false;
    // When an EMP reset answered on the rings takes effect (none pending: empty).
    std::optional<uint64_t> empResetDueNs_;
    // The LAN queues on the wire (vexa_data_path.h); made after the firmware it reads.
    std::unique_ptr<DataPath> dataPath_;
    // Interrupt 0 and the self test's status registers (vexa_interrupts.h, vexa_status_registers.h).
    std::unique_ptr<Interrupts> interrupts_;
    std::unique_ptr<StatusRegisters> statusRegisters_;
};

void registerVexaModel();

}  // namespace hostsim::vexa
