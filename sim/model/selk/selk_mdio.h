// The external PHYs of the simulated 40-gigabit adapter and the buses that reach them: the
// MDIO controller of each MDIO port, the I2C command registers with the devices on them, the
// sideband fabric, and the firmware's PHY commands (0x0628 / 0x0629 register access, 0x0622
// PHY debug mode, 0x0607 link information).
//
// Registers (port p = 0..3):
//   0x8818C + 4p  MDIO command: 15:0 register (clause 45 address cycle), 20:16 device, 25:21
//                 PHY address, 27:26 opcode (0 address, 1 write, 3 read; clause 22: 1 write,
//                 2 read), bit 28 clause-22 start, bit 30 busy (the cycle runs at once),
//                 bit 31 clause 45
//   0x8819C + 4p  MDIO data: 15:0 written, 31:16 read
//   0x881C0 + 4p  bit 0 I2C present, bits 1-4 PHY ports present, 5 bits of PHY address per PHY
//                 port k at 5k + 5 (kPhyAddressBase + k)
//   0x881AC + 4p  I2C parameters; on port 0 of a board with the EEPROM PHY the bit-banged pins
//                 of its bus (selk_i2c.h)
//   0x881E0 + 4p  I2C command: 15:0 data, 23:16 register, 26:24 address (device >> 1), bit 27
//                 read, bit 29 ready, bit 31 error; words of the device at that address
//   0xBE708 / 0xBE70C  sideband command (bit 31 busy, bits 18-19 error) and data, reaching
//                 the fabric's registers (selk_sideband.h)
// I2C devices: the module EEPROM at 0xA0 on every port (a 256-byte page in memory whose
// identifier byte 0 reads 0x0D unless module_identifier says otherwise; a write of a word at
// the last offset keeps its low byte) and, on MAC type 0x50003, the PHY identification NVM at 0xA8 (256 bytes on the
// port phy_id_nvm_port names: 1 when unset, 1 or 3, any other value none), kept as
// memory/phy_id_nvm.bin.
//
// PHYs by device id: 0x1586, 0x1589, 0x37D2 the NVR-interface PHY with its SPI flash
// (model/phy_nvr_flash.h) on PHY port phy_flash_port (0 when unset) of MDIO port 0; the other
// PHY ports carry the same PHY without a flash. 0x37D3 the EEPROM PHY (model/phy_i2c_eeprom_model.h)
// behind the firmware's PHY select 3 and on the bit-banged bus of MDIO port 0; its EEPROM is
// kept as memory/phy_eeprom.bin (made holding an image of version 1.2.3) and its
// version register 0x0024 reads the version word of the image its EEPROM held at the last
// reload (bytes 2-3, little endian; 0 when byte 0 is 0 or 0xFF: no valid image).
// The PHY of 0x1586 and 0x1589 has a cable test (selk_cable_test.h), that of 0x1589 its
// line- and system-side loopbacks (selk_phy_loopback.h).
// 0x158A, 0x158B the Rask PHY (model/rask_phy.h, its loopback and FEC devices plain registers)
// and 0x0DD2, 0x101F, 0x15FF the register-window PHY (selk_window_phy.h), each on every PHY
// port of MDIO port 0 (PHY port 0 present).
// Firmware PHY select 1 reaches the PHY port the MDIO number names (with the MDIO-number flag),
// else the function's port; select 2 the I2C device at the command's device address.
//
// The link between the MAC and the PHY: up while the function's link is "Up", except for
// kLoopbackRetrainMs after any change of the Rask PHY's PCS or PMA loopback bits, while the
// MAC trains again (a loopback keeps the link up without a partner). The MAC reports it in
// bit 30 of 0x1E2420 + 4p (bits 29:27 the speed code) and in the firmware's link information
// (0x0607: byte 19 the speed, byte 20 bit 0 link up and bit 6 media available, byte 21 the
// pause bits of the configuration, byte 23 the loopback of the last 0x0618). 0x0600 answers
// the PHY abilities (the configuration the last 0x0601 set, the factory one with the initial
// report or before any 0x0601); 0x0601 takes a configuration, 0x0618 a loopback mode.
//
// Knobs (function): phy_flash_port, module_identifier, phy_id_nvm_port, i2c_error (the I2C
// command ends with its error bit), i2c_not_ready (it never gets ready), eeprom_phy_absent
// (0x37D3 carries no PHY), sideband_error, phy_type_code (the link information's PHY type,
// 0x12 when unset), mdio_stuck (MDIO cycles never end), mac_link_down (the MAC never sees the
// link).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/selk/selk_sideband.h"

#include "model/selk/selk_descriptor.h"
#include "model/selk/selk_i2c.h"
#include "model/serial_phy_registers.h"
#include "model/selk/selk_window_phy.h"

namespace hostsim {
class FlashStore;
class Function;
class PhyI2cEepromModel;
class PhyNvrFlash;
class RaskPhy;
}  // namespace hostsim

namespace hostsim::selk {
class CopperCableTest;
class CopperPhyLoopback;

constexpr uint32_t kRegMdioCommand = 0x8818C;
constexpr uint32_t kRegMdioData = 0x8819C;
constexpr uint32_t kRegMdioSelect = 0x881C0;
constexpr uint32_t kRegI2cParameters = 0x881AC;
constexpr uint32_t kRegI2cCommand = 0x881E0;
constexpr uint32_t kRegSidebandCommand = 0xBE708;
constexpr uint32_t kRegSidebandData = 0xBE70C;
constexpr uint32_t kMdioPorts = 4;
constexpr uint32_t kPhyAddressBase = 0x10;  // placeholder: PHY port k answers at 0x10 + k
constexpr uint8_t kModuleEepromAddress = 0xA0;
constexpr uint8_t kPhyIdNvmAddress = 0xA8;
constexpr uint32_t kPhyIdNvmSize = 256;
constexpr uint8_t kDefaultModuleIdentifier = 0x0D;
constexpr uint8_t kDefaultPhyTypeCode = 0x12;
constexpr uint32_t kRegMacLinkStatus = 0x1E2420;  // + 4p: bit 30 link up, bits 29:27 speed code
constexpr uint64_t kLoopbackRetrainMs = 600;      // placeholder: the MAC's training after a loopback change
constexpr uint32_t kPhyAbilitiesSize = 536;
constexpr uint32_t kPhyConfigSize = 16;

enum class PhyKind : uint8_t { None, NvrFlash, Eeprom, Rask, Window };
PhyKind phyKindOf(uint16_t deviceId);

// The firmware image of the device's PHY carrying `version`, as a user brings it to an update
// (`hostsim image --phy-firmware`): for the NVR-flash PHY five parts A.B.C.D.E (version word
// A << 8 | B, revision C << 4 | D, build E; kPhyFlashImageSize bytes), for the EEPROM PHY
// three parts A.B.C (A << 12 | B << 8 | C; kPhyEepromImageSize bytes), for the Rask PHY a
// firmware file of three modules (kRaskFirmwareImageSize bytes, the size of the PHY Firmware
// flash module, so that an upload takes it apart) whose first items carry (A << 8 | B) << 16 |
// C, for the register-window PHY an image of kWindowPhyImageSize bytes whose first word is
// A << 24 | B << 16 | C. Empty when the device has no such PHY or a part is out of range.
constexpr uint32_t kPhyFlashImageSize = 320;
constexpr uint32_t kPhyEepromImageSize = 320;
constexpr uint32_t kRaskFirmwareImageSize = 0x20000;
constexpr uint32_t kRaskModuleItems = 8;
constexpr uint32_t kWindowPhyImageSize = 256;
std::vector<uint8_t> buildPhyFirmwareImage(PhyKind kind, const std::vector<uint32_t>& version);

class ExternalPhys {
public:
    ExternalPhys(Function& function, uint16_t deviceId, uint32_t macType, std::function<uint64_t()> nowNs);
    ~ExternalPhys();

    // True when the register is one of the buses'.
    bool readRegister(uint32_t offset, uint32_t* value);
    bool writeRegister(uint32_t offset, uint32_t value);
    // Firmware commands 0x0628, 0x0629, 0x0622, 0x0607, 0x0600, 0x0601 and 0x0618: true when
    // handled (rc set; `buffer` and `dataBack` for the abilities' answer).
    bool command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc);
    // The MAC's view of its link with the PHY: down while `running` (a lane test signal) says so.
    bool macLinkUp();
    void setTestSignal(std::function<bool()> running) { testSignal_ = std::move(running); }
    // Power off and on: the PHYs boot from their NVM again.
    void powerCycle();
    // What `hostsim show` reports as the function's "phy" (null without a PHY).
    nlohmann::json report();

    PhyNvrFlash* nvrPhy(uint32_t phyPort);
    PhyI2cEepromModel* eepromPhy();
    RaskPhy* raskPhy() { return rask_.get(); }
    WindowPhy* windowPhy() { return window_.get(); }
    I2cBitBangBus* bitBangBus() { return bus_.get(); }
    SerialPhyRegisters* serialPhy() { return serialPhy_.get(); }
    SidebandFabric& sideband() { return fabric_; }
    bool firmwareDrivesPhy() const { return !debugMode_; }
    // True while the 0x1589 PHY's line- or system-side loopback turns frames back
    // (selk_phy_loopback.h).
    bool copperLoopback() const;
    // The loopback mode of the last 0x0618 (0 none).
    uint8_t loopbackMode() const { return loopbackMode_; }
    // The PHY configuration the firmware runs (the last 0x0601's, the factory one before).
    const std::array<uint8_t, kPhyConfigSize>& phyConfig() const { return config_; }
    const std::array<uint8_t, 256>& moduleEeprom() const { return moduleEeprom_; }

private:
    bool mdioCycle(uint32_t port, uint32_t command);
    bool phyRead(uint32_t phyPort, uint8_t device, uint16_t reg, uint16_t& value);
    bool phyWrite(uint32_t phyPort, uint8_t device, uint16_t reg, uint16_t value);
    uint16_t eepromPhyRead(uint16_t reg);
    void eepromPhyWrite(uint16_t reg, uint16_t value);
    void i2cCommand(uint32_t port, uint32_t value);
    bool i2cRead(uint32_t port, uint8_t address, uint8_t reg, uint16_t& word);
    bool i2cWrite(uint32_t port, uint8_t address, uint8_t reg, uint16_t word);
    uint16_t eepromImageVersion() const;
    void makePhys();
    // The bit-banged bus with the EEPROM PHY and the external serial PHY the board carries.
    void makeBus();

    Function& function_;
    uint16_t deviceId_;
    uint32_t macType_;
    std::function<uint64_t()> nowNs_;
    PhyKind kind_;
    std::array<std::unique_ptr<PhyNvrFlash>, kMdioPorts> nvr_;
    std::unique_ptr<PhyI2cEepromModel> eeprom_;
    std::unique_ptr<RaskPhy> rask_;
    std::unique_ptr<WindowPhy> window_;
    std::unique_ptr<FlashStore> eepromStore_;
    std::unique_ptr<FlashStore> idNvm_;
    uint16_t eepromVersion_ = 0;
    uint64_t eepromByteWrites_ = 0;  // EEPROM byte writes since power-up (phy_eeprom_write_fail_at)
    std::array<uint32_t, kMdioPorts> mdioCommand_ = {};
    std::array<uint32_t, kMdioPorts> mdioData_ = {};
    std::array<uint16_t, kMdioPorts> mdioAddress_ = {};  // the register of the last address cycle
    std::array<uint32_t, kMdioPorts> i2cCommand_ = {};
    std::array<uint32_t, kMdioPorts> i2cParameters_ = {};
    std::unique_ptr<I2cBitBangBus> bus_;             // the EEPROM PHY's pins on MDIO port 0
    std::unique_ptr<SerialPhyRegisters> serialPhy_;  // on the bus when `serial_phy` is set at power-up
    uint32_t sideband_ = 0;
    // The registers the sideband commands reach.
    SidebandFabric fabric_;
    std::array<uint8_t, 256> moduleEeprom_ = {};  // the plugged module's page (in memory only)
    bool debugMode_ = false;
    std::array<uint8_t, kPhyConfigSize> factoryConfig_ = {};
    std::array<uint8_t, kPhyConfigSize> config_ = {};  // the last 0x0601's (the factory one before)
    uint8_t loopbackMode_ = 0;                         // the last 0x0618's
    uint64_t retrainUntilNs_ = 0;                      // the MAC trains again until then
    // The lane test signal that takes the MAC's link down (none: never).
    std::function<bool()> testSignal_;
    // The Rask PHY's temperature alarm (0x1F.0xF705 bit 6): a measurement (a write that sets
    // the sensor's trigger, bit 5) above the threshold (0xF707) latches it, a read clears it.
    // Knobs phy_alarm_none (no measurement latches it), phy_alarm_stuck (reads do not clear it).
    bool raskAlarm_ = false;
    // The copper boards' cable test (selk_cable_test.h), answering before the PHY's flash.
    std::unique_ptr<CopperCableTest> cableTest_;
    std::unique_ptr<CopperPhyLoopback> copperLoopback_;  // the 0x1589 PHY's loopbacks
};

}  // namespace hostsim::selk
