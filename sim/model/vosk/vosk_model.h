// The simulated gigabit adapter: the registers of the MAC with their side effects, the
// serial EEPROM behind the EEPROM control pins and the EEPROM read register, the PHY behind
// the MDI control register, a module cage behind the I2C command register, the software
// semaphore, the firmware-restart registers and the PF/VF mailbox. Functions of family
// "gigabit" whose device id is in the generation table (vosk_identity.h) get this model.
//
// The registers live in the process's memory; the EEPROM is one per device, shared by its
// ports, mapped from memory/eeprom.bin in the folder of the device's function 0 (the
// function's own folder when the host has no function 0 on that device), and so is the
// device-wide semaphore state (memory/device_state.bin). Knobs are read through the function,
// which reloads them only when the host's change counter moved. Function knobs, besides the
// frame's register_fail and the firmware-restart knobs of model/hicr_registers.h:
//   eecd_grant_never   flag: the EEPROM access request is never granted
//   smbi_stuck         counted: the next N reads of SWSM find SMBI held by another agent
//   swesmbi_refused    flag: the firmware holds SWESMBI, a write of it does not stick
//   eerd_stuck         counted: the next N EEPROM read (or write) register accesses never finish
//   eerd_echo_wrong    counted: the next N EEPROM reads echo another word address
//   spi_busy           counted: the next N SPI status reads show the part busy
//   eeprom_write_fail_at  the N-th EEPROM program from now fails (nothing written; on the
//                      SPI parts EECD bit 16 shows it until bit 18 is written)
//   power_loss_after   the N-th NVM write step from now (an SPI page, a Microwire word, an
//                      EEWR word, a chipset-hub program or erase cycle) cuts the power: a
//                      torn SPI page keeps the first half of its bytes, the word or cycle
//                      is not written, and until power-cycle the registers read all ones
//                      and take no write
//   write_step_real_ms N: every NVM write step also takes N ms of the real clock, whatever the
//                      host's time mode (a window in which a test can signal a run that is
//                      writing)
//   fw_patch_never_done  flag (gqi): the firmware takes the size-word patch and never lets go
//                      (FWSM bit 0 stays set)
//   fw_patch_ignored   flag (gqi): the firmware lets go of the patch without writing word 0x12
//   eeprom_words       when the EEPROM is first made: its size in words, a power of two
//                      (else the generation's: 4096 on gqai, 64 on gqc)
//   eeprom_addr_bits   the part's address bits (SPI 8 or 16, Microwire 6 or 8; 0: the
//                      generation's)
//   eeprom_page_words  the SPI page in words: 4, 16 or 64 (8, 32, 128 bytes; 0: 16)
//   phy_id             the PHY's identifier (0: the generation's)
//   phy_addr           the MDIO address where it answers (0: the generation's)
//   phy_extra_addr     a second MDIO address where the same PHY answers (0: none, or 1 for
//                      the chipset hub's platform-hub PHYs), for the PHY kinds addressed by
//                      page at two addresses
//   phy_debug_port     16 or 29: that register and the next are debug address and data ports
//   phy_medium_mode    the dual-medium PHY's strapped mode (page 2 register 16 bits 9..7)
//   phy_fibre          flag: the dual-medium PHY's fibre medium is in use (vosk_phy.h)
//   phy_absent         flag: no PHY answers
//   mdio_stuck         counted: the next N MDIC commands never show ready
//   mdic_error         counted: the next N MDIC commands end with the error bit
//   reset_stuck        counted: the next N device resets never clear CTRL bit 26
//   status_all_ones    flag: STATUS reads 0xFFFFFFFF (the device fell off the bus)
//   phy_reset_blocked  flag: manageability blocks PHY resets (MANC bit 18)
//   sfp_module         flag: a module sits in the cage behind I2CCMD
//   flash_update_busy  counted (gqk, gql): the next N EECD reads show a flash commit running
//                      although none was started
//   flash_update_never flag (gqk, gql): a commit started now never finishes (EECD bit 19
//                      stays set, the flash keeps its banks)
//   flash_unprotected  flag (gqk, gql): EECD bit 25 reads set (a flash not shared and protected)
//   flash_nvm_invalid  flag (gqk, gql): EECD bit 8 reads clear (the NVM in the flash is not valid)
//   fw_sync_mask       the resources (SW_FW_SYNC bits 15..0) the simulated firmware takes: it
//                      shows them in bits 31..16 from when the model first sees the knob
//                      (read from the device's function 0, for every port)
//   fw_sync_ms         for so many milliseconds of the host's clock (0: for ever)
//   extcnf_refused     flag (gqk, gql): the firmware holds EXTCNF_CTRL's software flag, a
//                      write of bit 0x20 does not stick
//   link_mode          CTRL_EXT bits 23..22 at power-on, plus one (1 copper, 2 KX, 3 SGMII,
//                      4 SerDes; 0: the generation's)
//   sfp_identifier     the module's byte 0 (its kind; 0: the built-in 0x03)
//   sfp_compliance     the module's byte 6 (its Ethernet compliance flags; 0: 0x01)
//   i2c_clock_stretch  the bit-banged bus's devices hold the clock low for N reads of the I2C
//                      parameter register after each rise (a large N: for ever)
//
// The gqm class (gqm, gqn, gqs, gqai, gqaj) has the I2C parameter register at 0x102C (its
// EEPROM is written through the pins, not EEWR): a bit-banged bus (vosk_i2c_bus.h) with the
// thermal sensor at 0xF8 (byte 0 the temperature in degrees Celsius).
//
// SW_FW_SYNC (the generations with it) is device-wide: software bits 15..0 change only
// while the writer holds the software semaphore (SWSM SWESMBI set); bits 31..16 are the
// firmware's and no write changes them.
//
// The flash parts (gqk, gql): the EEPROM registers reach the words the device loaded (the
// EEPROM store above, 2048 words); the flash behind them (memory/flash.bin in the device's
// folder) has two banks of 2048 words, the one in use named in the device state (word 1).
// Setting EECD bit 19 commits the loaded words: after kFlashCommitNs of the host's clock the
// bank not in use holds them and becomes the one in use, and bit 19 clears. A device reset
// loads the words of the bank in use again, so a reset before the commit is done (a cut)
// leaves the previous bank and drops the words not yet committed. The commits started are
// counted in the device state (shown as "commits", wrapping at 65536). FLOP reads the opcodes the
// NVM set up for the flash part (kFlopFlashPart) until software writes it.
//
// The generations with SWSM/FWSM have the manageability firmware's host interface
// (vosk_host_interface.h, with its knobs).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/flash_write_fault.h"
#include "model/vosk/vosk_chipset_flash.h"
#include "model/vosk/vosk_data_path.h"
#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_fla_flash.h"
#include "model/vosk/vosk_flash_nvm.h"
#include "model/vosk/vosk_host_interface.h"
#include "model/vosk/vosk_i2c_bus.h"
#include "model/vosk/vosk_device_clock.h"
#include "model/vosk/vosk_identity.h"
#include "model/vosk/vosk_interrupts.h"
#include "model/vosk/vosk_legacy.h"
#include "model/vosk/vosk_link.h"
#include "model/vosk/vosk_mailbox.h"
#include "model/vosk/vosk_mdio_pins.h"
#include "model/vosk/vosk_msix.h"
#include "model/vosk/vosk_parallel_flash.h"
#include "model/vosk/vosk_packet_buffer.h"
#include "model/vosk/vosk_phy.h"
#include "model/vosk/vosk_qrp.h"
#include "model/vosk/vosk_registers.h"
#include "model/vosk/vosk_serial_eeprom.h"
#include "model/vosk/vosk_shadow_control.h"
#include "model/vosk/vosk_thermal.h"
#include "model/vosk/vosk_eee.h"
#include "model/vosk/vosk_queue_memory.h"
#include "model/written_registers.h"

namespace hostsim::vosk {

// How long the device takes for what the software waits on.
constexpr uint64_t kResetNs = 1'000'000;         // CTRL bit 26 and the auto-read after it
constexpr uint64_t kEerdNs = 2'000;              // one EERD/EEWR word
constexpr uint64_t kFlashCommitNs = 20'000'000;  // a commit of the flash parts' 2048 words
constexpr uint32_t kFlashBanks = 2;
// The configuration-space register window (tool driver only).
constexpr uint32_t kConfigWindowAddress = 0x98;
constexpr uint32_t kConfigWindowData = 0x9C;
constexpr uint32_t kConfigWindowEnable = 0x80000000;
// The I2C command register.
constexpr uint32_t kI2cRegisterShift = 16;
constexpr uint32_t kI2cAddressShift = 24;
constexpr uint32_t kI2cRead = 1u << 27;
constexpr uint32_t kI2cReady = 1u << 29;
constexpr uint32_t kI2cError = 1u << 31;
constexpr uint32_t kSfpBytes = 512;

class VoskModel : public DeviceModel {
public:
    VoskModel(Function& function, const GenerationInfo& generation);
    ~VoskModel() override;

    bool readRegister(uint32_t offset, uint32_t* value) override;
    bool writeRegister(uint32_t offset, uint32_t value) override;
    bool takesWidth(uint32_t offset) const override;
    bool readSized(uint32_t offset, uint32_t width, uint32_t* value) override;
    bool writeSized(uint32_t offset, uint32_t width, uint32_t value) override;
    uint32_t readConfigDword(uint32_t offset, uint32_t stored) override;
    void writeConfigDword(uint32_t offset, uint32_t value) override;
    void addToShow(nlohmann::json& state) override;

    const GenerationInfo& generation() const { return generation_; }
    EepromStore& eeprom() { return *eeprom_; }
    // The flash parts' flash (nullptr on the others) and the bank in use.
    EepromStore* flash() { return flash_.get(); }
    uint32_t activeBank() const { return deviceState_->word(kStateActiveBank) % kFlashBanks; }
    // The flash behind FLA and the flash window (gqs; nullptr on the others).
    FlaFlash* flaFlash() { return flaFlash_.get(); }
    ParallelFlash* parallelFlash() { return parallelFlash_.get(); }
    // The shadow-RAM parts' NVM (gqab, gqac, gqag; nullptr on the others).
    FlashNvm* flashNvm() { return flashNvm_.get(); }
    Mailbox& mailbox() { return mailbox_; }
    // Runs `body` on the mailbox under the model's lock (the virtual functions' end of it).
    template <typename Body>
    void withMailbox(Body body) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        body(mailbox_);
    }
    // The pool switch's ends for the virtual functions (vosk_data_path.h), under the lock.
    bool poolMayTransmit(uint32_t pool);
    void poolTransmit(uint32_t pool, std::vector<uint8_t> frame);
    // The manageability firmware's host interface (the generations with SWSM/FWSM).
    HostInterface& hostInterface() { return hostInterface_; }
    // The chipset-hub LAN's platform flash and controller (nullptr on the other generations).
    ChipsetHub* chipset() { return chipset_.get(); }
    uint32_t windowBeyondBar0() const override;
    // The PHY on the bus as the knobs have it now (nullptr: none).
    Phy* phy();
    // A byte of the plugged module as it answers now (the identifier and compliance knobs
    // replace bytes 0 and 6, and byte 63 then sums bytes 0-62 again).
    uint8_t sfpByte(uint32_t offset);
    I2cBus::Bytes& thermalSensor() { return thermalSensor_; }
    uint16_t macPhyRegister(uint32_t reg) const { return macPhy_[reg % kMacPhyRegisters]; }
    // gqaj's chipset PHY (mPHY): a register as last written through 0x0024/0x0E10.
    uint32_t mphyRegister(uint16_t address) const {
        auto it = mphy_.find(address);
        return it != mphy_.end() ? it->second : 0;
    }
    uint64_t nowNs() const;
    // Receive-address entry 0 as the registers hold it now.
    MacAddress stationAddress();
    // The wire (vosk_link_mac.cpp): the medium, the link as the MAC sees it now.
    Medium medium();
    LinkResult wireLink();
    // The offset of receive-address entry i in this generation's layout.
    uint32_t rarOffset(uint32_t index) const;

    // Power off and on: a cut supply is back and the semaphores are free; the EEPROM keeps
    // what was written, the shadow-RAM parts load the valid bank.
    void powerCycle() override;
    bool powerLost() override { return deviceState_->word(kStatePowerLost) != 0; }

private:
    friend class DataPath;  // the rings and units reach the registers, causes and lock
    bool take(const char* knob);
    // The supply at an NVM write step (`power_loss_after`), after the step's real-clock time
    // (`write_step_real_ms`), or the step that fails (`flash_write_fail_after`, counted in the
    // same steps).
    PowerAtStep powerStep();
    FlashWriteFaultCount writeFault_;
    // gqi: word 0x12 is locked against the host's writes; the firmware's patch writes it.
    bool sizeWordLocked() const { return generation_.generation == Generation::Gqi; }
    void startSizeWordPatch();
    uint32_t sizeWordPatchBusy();  // FWSM bit 0 while the patch runs
    HostInterfaceKnobs hostInterfaceKnobs();
    bool takeAt(const char* knob);
    SerialGeometry geometry();
    uint32_t readEecd();
    void finishCommit();
    void loadFromFlash();
    void writeEecd(uint32_t value);
    uint32_t readEeprom(uint32_t offset);
    void writeEeprom(uint32_t offset, uint32_t value);
    uint32_t readCtrl();
    void writeCtrl(uint32_t value);
    uint32_t readStatus();
    uint32_t readSwsm();
    uint32_t readSwFwSync();
    void writeSwFwSync(uint32_t value);
    void writeSwsm(uint32_t value);
    void writeI2c(uint32_t value);
    void deviceReset();
    void loadStationAddress();
    uint32_t stored(uint32_t offset) const;
    bool clearOnRead(uint32_t offset) const;
    bool readLinkRegister(uint32_t offset, uint32_t* value);
    bool writeLinkRegister(uint32_t offset, uint32_t value);
    uint32_t linkStatusBits();
    // Raises the link status change cause when the link differs from the last one seen
    // (`statusBits`: the link bits just computed, else computed here).
    void noteLinkChange(std::optional<uint32_t> statusBits = std::nullopt);
    std::optional<bool> linkSeen_;  // the link at the last look (none: not looked at yet)
    void addLinkToShow(nlohmann::json& j);

    const GenerationInfo& generation_;
    std::unique_ptr<VirtualClock> ownClock_;
    std::unique_ptr<EepromStore> eeprom_;
    static constexpr uint32_t kStateSwsm = 0;
    static constexpr uint32_t kStateActiveBank = 1;
    static constexpr uint32_t kStateSwSync = 2;      // SW_FW_SYNC's software bits
    static constexpr uint32_t kStateExtCnfFlag = 3;  // EXTCNF_CTRL's software flag
    static constexpr uint32_t kStatePowerLost = 4;   // power cut at an NVM write step, until power-cycle
    std::unique_ptr<EepromStore> deviceState_;       // kState* words
    // The flash commits started (gqk, gql), counted on from 0.
    static constexpr uint32_t kStateFlashCommits = 5;
    std::unique_ptr<EepromStore> flash_;
    std::unique_ptr<ChipsetHub> chipset_;
    std::unique_ptr<FlashNvm> flashNvm_;
    // The flash window in front of the board's flash (nullptr: none).
    FlashWindow* flashWindow() const;
    std::unique_ptr<ParallelFlash> parallelFlash_;  // the parallel flash behind the window (nullptr: none)
    std::unique_ptr<FlaFlash> flaFlash_;            // the flash behind FLA and the window (nullptr: none)
    int32_t pllAnswer_ = -1;  // the flash-less gqab's PLL check: what the last MDIC read gives (-1: none)
    std::unique_ptr<SerialEeprom> chip_;
    std::unique_ptr<Phy> phy_;
    SerialLink serial_;
    Mailbox mailbox_;
    HostInterface hostInterface_;
    Mdic mdic_;
    std::array<uint8_t, kSfpBytes> sfp_{};
    I2cBus i2cBus_;
    std::array<uint16_t, kMacPhyRegisters> macPhy_{};  // gqu's MAC-PHY interface, all 0 at power-on
    uint32_t macPhyValue_ = 0;
    std::map<uint16_t, uint32_t> mphy_;  // gqaj's mPHY registers by address, 0 at power-on
    I2cBus::Bytes thermalSensor_{};
    ThermalBlock thermal_;  // the gqm class's overheating alarms (vosk_thermal.h)
    ThermalBlock::Inputs thermalInputs();
    // The EEE registers and low-power idle of the MAC types from 67 on (vosk_eee.h).
    EeeBlock eee_;
    bool hasEee() const { return generation_.adapterMacType >= 67; }
    EeeBlock::Inputs eeeInputs();
    // The gqm class's per-queue memory behind its paged windows (vosk_queue_memory.h).
    QueueMemory queueMemory_;
    bool hasQueueMemory() const { return generation_.adapterMacType >= kQueueMemoryFirstMacType; }
    // The packet buffer behind its window (vosk_packet_buffer.h), adapter MAC types 64 and 66 to 72.
    PacketBuffer packetBuffer_{generation_.adapterMacType};
    bool hasPacketBuffer() const {
        return generation_.adapterMacType == kPacketBufferGqnMacType ||
               (generation_.adapterMacType >= 66 && generation_.adapterMacType <= 72);
    }
    // The older generations' direct window on the packet buffer (vosk_packet_buffer.h).
    DirectPacketBuffer directPacketBuffer_{generation_.adapterMacType};
    // The QRP self test and watch registers of gqk's management firmware (vosk_qrp.h).
    QrpFirmware qrp_;
    QrpFirmware::Knobs qrpKnobs();
    bool hasQrp() const { return generation_.generation == Generation::Gqk; }
    std::recursive_mutex mutex_;
    WrittenRegisters registers_;
    uint32_t ctrl_ = kCtrlPowerOn;
    uint64_t resetUntil_ = 0;
    bool resetStuck_ = false;
    uint32_t eecd_ = 0;  // what the host drives: pins and request
    bool flashBit20_ = true;
    uint64_t commitDoneAt_ = 0;  // 0: no commit running
    // gqi's manageability firmware writing the locked size word from its patch.
    bool patchArmed_ = false;   // SWSM bit 2 written: the next HICR 0xC0 starts the patch
    uint64_t patchDoneAt_ = 0;  // 0: no patch running; FWSM bit 0 shows one
    bool commitNever_ = false;
    uint64_t firmwareHoldFrom_ = 0;  // when the model first saw fw_sync_mask (0: not yet)
    struct WordAccess {
        uint32_t value = 0;
        uint64_t doneAt = 0;
        bool stuck = false;
    };
    WordAccess eerd_;
    WordAccess eewr_;
    uint32_t icr_ = 0;
    // The reset values of vosk_reset_values.h, after a device reset and at power-on.
    void applyResetState();
    Interrupts interrupts_;  // IMS and the MSI message (vosk_interrupts.h)
    DeviceClock clock_;      // the IEEE 1588 clock and timestamps (vosk_device_clock.h)
    // The MSI-X table and its routing (vosk_msix.h); its window behind the registers where no
    // flash window sits there.
    Msix msix_{generation_.msix ? msixRoutingOf(generation_.adapterMacType) : Msix::Routing::None};
    bool msixWindow() const { return msix_.routing() != Msix::Routing::None && flashWindow() == nullptr; }
    uint32_t i2c_ = kI2cReady;
    uint32_t csrAddress_ = 0;
    // The legacy parts (vosk_legacy.h): nullptr on the others.
    const LegacyPart* legacy_ = nullptr;
    MdioPins mdioPins_;
    bool phyHeldInReset_ = false;
    void driveLegacyPins(uint32_t ctrl);
    void writeLegacyCtrlExt(uint32_t value);
    std::unique_ptr<DataPath> dataPath_;  // made last: it reaches the members above
};

// The model's registration and the family's description and configuration-space hooks.
void registerVoskModel();

}  // namespace hostsim::vosk
