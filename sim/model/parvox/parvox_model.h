// The simulated 10-gigabit adapter: registers with their side effects, the hardware
// semaphores, the serial EEPROM behind the EEPROM/flash control register and the EEPROM
// read and write registers, the MDIO interface with the PHY behind it, and the I2C bus with
// the module EEPROM and the thermal sensor. Functions of family "10g" get this model.
//
// The registers live in the process's memory; knobs are read through the function (which
// reloads them only when the host's change counter moved); the EEPROM is mapped from
// memory/eeprom.bin. Function knobs, besides the frame's register_fail and the firmware
// restart knobs of model/hicr_registers.h:
//   swfw_fw_held     value: the SW/FW sync bits firmware and hardware hold (0x10 flash busy;
//                    0x20, 0x40, 0x80, 0x100 the firmware bits of the EEPROM, PHY 0, PHY 1 and
//                    MAC CSRs; 0x2000, 0x4000 those of the two I2C buses)
//   smbi_stuck       counted: the next N reads of the software semaphore find SMBI held
//   regsmp_stuck     counted: the next N reads of SW/FW sync find REGSMP (bit 31) held
//                    (MAC types 4 and later)
//   eerd_stuck       counted: the next N EERD/EEWR accesses never finish (an EEWR write is
//                    not carried out)
//   eeprom_absent    flag: no EEPROM (control register bit 8 and size clear, the serial
//                    EEPROM's data-out pin reads high, EERD/EEWR finish reading 0xFFFF and
//                    write nothing)
//   eeprom_words     when the EEPROM is first made: its size in words, a power of two from 64
//                    to 0x8000 (else the generation's: 0x2000 on tqa and tqb, 0x4000 later)
//   eeprom_addr_bits 8 or 16 (0: 16): the serial EEPROM's address bits (an 8-bit part takes
//                    address bit 8 in its read and write opcodes; it reaches 256 words)
//   eeprom_page_words the serial EEPROM's page in words, a power of two up to 128 (0: 32)
//   eeprom_write_fail_at the N-th EEPROM program from now (an EEWR word or a serial page)
//                    fails: nothing of it is written
//   power_loss_after N: power is cut at the N-th NVM step counted from power-on (this
//                    model's start in a process; an EEPROM program, and on tqa to Tqd a flash
//                    program or erase): that step and every later one are lost until the
//                    function is powered on again
//   phy_id           the identifier of the PHY on the MDIO bus (0: the device's own:
//                    0x00A19410 on 0x10C8 and 0x151C, 0x01540200 on Tqd, 0x01540220 on Tqe,
//                    none on the other parts)
//   phy_addr         the MDIO address (0-31) where the PHY answers (default 0)
//   phy_absent       flag: no PHY answers at any address
//   mdio_stuck       counted: the next N MDIO commands never clear their busy bit
//   reset_stuck      counted: the next N device or link resets leave their control bits set
//   primary_pending  1: device-status bit 19 stays set after a primary disable (requests
//                    still pending); 2: also the PCIe device status's transactions-pending
//                    bit (configuration 0xAA bit 5)
//   i2c_no_ack       counted: the next N I2C address bytes find no acknowledge
//   i2c_clock_held   value: register reads for which the addressed device holds the I2C
//                    clock low after the host lets it rise (clock stretching)
//   module           the module in the cage: 0 the generation's (a 10GBASE-SR module on tqb,
//                    else none), 1 none, 2 10GBASE-SR, 3 10GBASE-LR, 4 direct attach passive,
//                    5 direct attach active, 6 1000BASE-SX, 7 1000BASE-T, 8 dual rate
//                    10GBASE-SR/1000BASE-SX, 9 unknown
//   link             0: the function's link ("Up" at 10 Gb/s), 1: down, a speed flag (0x2,
//                    0x8, 0x20, 0x80, 0x400, 0x800): up at that speed
//   flash_update_stuck flag (Tqd): once a flash update was asked for (control register bit 23),
//                    it runs while the flag is set (bit 26 reads clear) and never reaches the
//                    flash
//   flash_busy       flag (tqa to Tqd): the flash access register's busy bit reads set (the
//                    hardware keeps the flash)
//   bar_unmappable   flag: BAR0 reads all ones and takes no writes; the registers stay
//                    reachable through the configuration window (dwords 0x98/0x9C on Tqd
//                    to TQF_a, 0xF8/0xFC on Tqk and Vqh: offset | bit 31, then data)
//   bypass_no_effect flag (0x155C, 0x155D): the bypass controller loses control-word writes
//   retimer_eeprom_bad flag (0x15AC): the retimer's EEPROM status never shows loaded
//   fabric_restart_stuck flag (TQF_x, TQF_a): the internal PHY's flex-mask restart (0x5054
//                    bit 31) never clears
//
// tqa, tqb and Tqd have the direct flash access of parvox_direct_flash.h (memory/flash.bin);
// the Tqd's shadow RAM lives in that flash as parvox_tqd_nvm.h describes.
// The bypass adapters have the bypass controller of parvox_bypass.h on the pin register.
// TQF_x and TQF_a have the sideband and internal PHY of parvox_sideband.h, and the TQF_x SFP
// part 0x15AC the retimer and port expander of parvox_retimer.h on its I2C bus.
// Tqk and Vqh also have the flash, firmware and command windows of parvox_aci_device.h; Tqd to
// TQF_a the host interface of parvox_host_interface.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/flash_store.h"
#include "model/flash_write_fault.h"
#include "model/model_lock.h"
#include "model/parvox/parvox_aci_device.h"
#include "model/parvox/parvox_analog.h"
#include "model/parvox/parvox_bypass.h"
#include "model/parvox/parvox_data_path.h"
#include "model/parvox/parvox_direct_flash.h"
#include "model/parvox/parvox_eeprom_store.h"
#include "model/parvox/parvox_fifo_memory.h"
#include "model/parvox/parvox_host_interface.h"
#include "model/parvox/parvox_packet_buffer.h"
#include "model/parvox/parvox_i2c.h"
#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_mailbox.h"
#include "model/parvox/parvox_interrupts.h"
#include "model/parvox/parvox_ipsec.h"
#include "model/parvox/parvox_phy.h"
#include "model/parvox/parvox_registers.h"
#include "model/parvox/parvox_retimer.h"
#include "model/parvox/parvox_sideband.h"
#include "model/parvox/parvox_semaphores.h"
#include "model/parvox/parvox_serial_phy.h"
#include "model/parvox/parvox_spi_eeprom.h"
#include "model/phy_nvr_flash.h"

namespace hostsim::parvox {

// Polls that find an access still running before it shows done.
constexpr uint32_t kEerdBusyReads = 0;
constexpr uint32_t kResetBusyReads = 1;
// The serial EEPROM's page when the knob leaves it open.
constexpr uint32_t kDefaultPageWords = 32;

// The link as the wire has it.
struct LinkState {
    bool up = false;
    uint32_t speed = 0;  // speed flag
};

class ParvoxModel : public DeviceModel {
public:
    explicit ParvoxModel(Function& function);
    ~ParvoxModel() override;

    bool readRegister(uint32_t offset, uint32_t* value) override;
    bool writeRegister(uint32_t offset, uint32_t value) override;
    // The flash window decodes every byte address: four bytes from any offset inside it are one
    // cycle of the part's window.
    bool readSpanningDword(uint32_t offset, uint32_t* value, bool* served) override;
    bool writeSpanningDword(uint32_t offset, uint32_t value, bool* served) override;
    uint32_t readConfigDword(uint32_t offset, uint32_t stored) override;
    void writeConfigDword(uint32_t offset, uint32_t value) override;
    void addToShow(nlohmann::json& state) override;
    // Power off and on (the firmware's view and windows of Tqk and Vqh start again; the
    // semaphores come up free).
    void powerCycle() override;
    bool powerLost() override;
    // The firmware part of Tqk and Vqh (nullptr on the other generations).
    AciDevice* aci() { return aci_.get(); }
    // The host interface of Tqd to TQF_a (nullptr on the other generations).
    HostInterface* hostInterface() { return hostInterface_.get(); }
    // The flash the firmware owns on Tqe to TQF_a (nullptr on the other generations).
    FlashStore* firmwareFlash() { return flash_.get(); }
    // The internal PHY behind the sideband of TQF_x and TQF_a, and the retimer board of the
    // TQF_x SFP part (nullptr elsewhere).
    InternalPhySideband* sideband() { return sideband_.get(); }
    RetimerBoard* retimer() { return retimer_.get(); }
    // The external serial PHY of TQF_x and TQF_a (nullptr elsewhere).
    SerialPhy* serialPhy() { return serialPhy_.get(); }
    // The flash tqa, tqb and Tqd reach directly, and the Tqe in debug mode (nullptr on the
    // other generations).
    DirectFlash* directFlash() { return direct_.get(); }
    uint32_t windowBeyondBar0() const override;

    const DeviceIdentity& identity() const { return identity_; }
    const RegisterMap& map() const { return map_; }
    // The analog registers (nullptr on virtual functions).
    const AnalogRegisters* analog() const { return analog_.get(); }
    // The packet-buffer memories (nullptr on tqa and virtual functions).
    PacketBufferMemory* packetBuffer() { return packetBuffer_.get(); }
    EepromStore& eeprom() { return *eeprom_; }
    // The host's clock (virtual time included), in nanoseconds.
    uint64_t nowNs() const;

private:
    friend class DataPath;
    // Register access behind BAR0 and the configuration window.
    bool accessRegister(uint32_t offset, uint32_t* value);
    bool storeRegister(uint32_t offset, uint32_t value);
    // The same, once the knobs that refuse or lose every access were looked at; `knobsClear`
    // as the access found Function::knobsClear().
    bool answerRead(uint32_t offset, uint32_t* value, bool knobsClear);
    bool answerWrite(uint32_t offset, uint32_t value, bool knobsClear);
    // The parts behind the ACI device's and the host interface's (under the model's lock),
    // apart so that those two parts' accesses do not pay for their registers' saving.
    [[gnu::noinline]] bool answerOtherRead(uint32_t offset, uint32_t* value);
    [[gnu::noinline]] bool answerOtherWrite(uint32_t offset, uint32_t value);
    uint32_t stored(uint32_t offset) const;
    bool take(const char* knob);
    // Counts down a knob naming the N-th use from now; true at that use.
    bool takeAt(const char* knob);
    // One EEPROM program step: false when it is lost (a failed write or cut power).
    bool eepromProgram();
    // One flash program or erase step: false when it is lost (cut power).
    bool flashStep();
    // tqa to Tqd always, the Tqe in debug mode (else its firmware alone reaches the flash).
    bool directFlashReachable() const {
        return direct_ && (identity_.generation->generation != Generation::Tqe || function_.fault("debug_mode") != 0);
    }
    bool readDirectFlash(uint32_t offset, uint32_t* value);
    bool writeDirectFlash(uint32_t offset, uint32_t value);
    // Both dwords an access at `offset` touches lie in the flash window, with no knob set that
    // refuses, loses or changes register accesses: readSpanningDword and writeSpanningDword
    // answer it whole then.
    bool spanInFlashWindow(uint32_t offset);
    LinkState link();
    bool lineDown();  // the wire's link knobs, this port's or its cabled partner's, hold the line down
    ModuleKind module();
    // The serial EEPROM's geometry: the part's own unless a knob changes it.
    // `knobsClear` as the access found Function::knobsClear().
    SpiGeometry spiGeometry(bool knobsClear) {
        return knobsClear ? SpiGeometry{16, 2 * kDefaultPageWords} : spiGeometryFromKnobs();
    }
    SpiGeometry spiGeometry() { return spiGeometry(function_.knobsClear()); }
    SpiGeometry spiGeometryFromKnobs();
    // `knobsClear` as the access found Function::knobsClear().
    uint32_t eepromControl(bool knobsClear);
    void writeEepromControl(uint32_t value, bool knobsClear);
    uint32_t readEerd(uint32_t offset);
    void writeEerd(uint32_t offset, uint32_t value);
    uint32_t control();
    void writeControl(uint32_t value);
    uint32_t status();
    uint32_t links();
    uint32_t pins();
    MdioWire mdioWire();
    I2cKnobs i2cKnobs();
    void deviceReset();
    void loadStationAddress();
    void followPendingKnob();

    DeviceIdentity identity_;
    RegisterMap map_;
    std::unique_ptr<VirtualClock> ownClock_;
    std::unique_ptr<EepromStore> eeprom_;
    std::unique_ptr<SpiEeprom> spi_;
    uint64_t eepromPrograms_ = 0;      // since power-on, for power_loss_after
    FlashWriteFaultCount writeFault_;  // flash_write_fail_after, in the same steps
    bool nvmBroken_ = false;           // Tqe and TQF: the firmware found its NVM broken at power-on
    std::atomic<bool> powerLost_{false};
    std::unique_ptr<Phy> phy_;
    std::unique_ptr<PhyNvrFlash> phyFlash_;  // the copper boards whose PHY has its own flash
    std::unique_ptr<PhyCableTest> cableTest_;
    std::unique_ptr<AciDevice> aci_;
    std::unique_ptr<HostInterface> hostInterface_;
    std::unique_ptr<FlashStore> flash_;        // the firmware-owned NVM of Tqe to TQF_a
    std::unique_ptr<FlashStore> directStore_;  // the flash of tqa, tqb and Tqd
    std::unique_ptr<DirectFlash> direct_;
    // A register of the direct flash (access, opcodes, size) lies inside its window (none does
    // on the generations made so far): a span of the window then checks for it.
    bool windowHoldsRegisters_ = false;
    std::unique_ptr<BypassController> bypass_;  // bypass adapters only
    std::unique_ptr<InternalPhySideband> sideband_;
    std::unique_ptr<RetimerBoard> retimer_;
    // TQF_x and TQF_a: on the bus while `serial_phy` says so.
    std::unique_ptr<SerialPhy> serialPhy_;
    uint32_t windowAddress_ = 0;  // the configuration window's address dword
    Semaphores semaphores_;
    Mdio mdio_;
    I2cBus i2c_;
    ModelLock mutex_;
    std::unordered_map<uint32_t, uint32_t> registers_;
    uint32_t eec_ = 0;               // what the host wrote to the EEPROM/flash control register
    bool flashUpdateAsked_ = false;  // Tqd: a flash update was asked for since power-on
    uint32_t eerd_ = kEerdDone;
    uint32_t eewr_ = kEerdDone;
    uint32_t eerdBusy_ = 0;
    uint32_t eewrBusy_ = 0;
    bool eerdStuck_ = false;
    bool eewrStuck_ = false;
    uint32_t ctrl_ = 0;
    uint32_t resetBits_ = 0;  // reset bits still shown
    uint32_t resetReads_ = 0;
    bool resetStuck_ = false;
    int64_t pendingApplied_ = 0;  // the primary_pending level configuration space shows
    // The FIFO memory behind its windows (parvox_fifo_memory.h; physical functions only), and
    // the analog registers of tqa and tqb (parvox_analog.h).
    std::unique_ptr<FifoMemory> fifo_;
    std::unique_ptr<AnalogRegisters> analog_;
    // The packet-buffer memories after tqa (parvox_packet_buffer.h).
    std::unique_ptr<PacketBufferMemory> packetBuffer_;
    // The interrupt causes, their MSI and MSI-X messages and the MSI-X table (parvox_interrupts.h),
    // whose window starts msixWindowAt_ bytes into the function's register space (memory BAR 1,
    // behind tqa's flash window in BAR 1).
    Interrupts interrupts_{identity_.generation->msixCapability, identity_.generation->msixTableSize + 1u};
    uint32_t msixWindowAt_ = 0;
    bool inMsixWindow(uint32_t offset) const;
    // The rings, units and wire port (parvox_data_path.h); made last, gone first.
    std::unique_ptr<DataPath> dataPath_;
    std::unique_ptr<PfVfMailbox> mailbox_;  // tqb on, physical functions
    std::unique_ptr<IpSecTables> ipsec_;    // tqb on, physical functions (parvox_ipsec.h)
};

// The model's registration and the family's description and configuration-space hooks.
void registerParvoxModel();

// The family's configuration-space fields, applied over the frame's layout.
void adjustConfigSpace(const FunctionDescription& description, std::vector<uint8_t>& config);

}  // namespace hostsim::parvox
