// External PHYs behind a simulated 100-gigabit adapter, reached through the firmware's MDIO
// commands. The Rask PHY (netlist part 0x31) answers on MDIO device 31:
//   0x0000  firmware version word (kRaskRegisterVersion)
//   0xF404  reset and EEPROM control (plain register)
//   0xF418  EEPROM arbitration: bit 0 set while the tool reaches the PHY's EEPROM; starts
//           at kRaskArbitrationDefault
//   0xF441..0xF449  the SBus command registers: 0xF441 command (0x21 write, 0x22 read),
//           0xF442 receiver << 8 | register, 0xF444 / 0xF445 the data to write (low, high),
//           0xF443 written 1 runs the command at once (it reads 0: done), 0xF448 / 0xF449
//           the data read (low, high)
// On its SBus, register 3 of receiver 1 (the SerDes) runs an interrupt of kind 2 with the code
// in bits 16-23 (0 version, 0x3F build): register 4 of the receiver answers, the result in
// the low half, bit 16 busy. Register 2 of a receiver holds a kind-1 request (code << 16 |
// data) that register 7 of receiver 0xFD (the SBus module) set to 1 runs; on the SBus module
// itself code 0 asks for its version, 1 for its build: register 8 of the receiver answers,
// the result in the high half, 0x8000 busy. Other codes answer 0.
// value. The four versions are those of the firmware the PHY runs: until the adapter
// firmware programs the PHY (see vexa_topology_device.h) the words of the knobs
// rask_serdes_version and rask_sbus_version (version << 16 | build; 0 or unset: the
// defaults below), afterwards the programmed image's version words (high: SerDes, low:
// SBus). The adapter firmware's get-PHY-capabilities answer reports the same two words.
// Knob (function): rask_sbus_stuck (flag) - results stay busy.
// Its EEPROM sits behind an I2C/MDIO bridge (vexa_rask_eeprom.h).
//
// The PHY of part 0x2F keeps its firmware in its own flash (kPhy2FFlashSize bytes, kept in the
// function's folder as memory/phy2f_flash.bin, made holding the factory image of version
// 1.2.3.4) and is programmed through a helper program downloaded into its RAM:
//   31.0xF008 bit 5 download mode; 31.0xF001 bit 12 reset: with the download bit the PHY
//           halts in its boot code (1.0xC050 bits 2:1 = 1), else it starts from its flash
//           (the version words come from bytes 288..291 of the last block of the image's
//           chain, next offset at +12; 0 when the flash holds no image)
//   3.0xD0F0/0xD0F1 RAM address; 3.0xD0F2 RAM data (a write stores a word and advances by
//           2, a read gives one); 3.0xD0F3 running 16-bit sum of the bytes written since the
//           last reset
//   1.0xC050 bit 6 written in download mode starts the downloaded code: bit 4 then reads 1
//           and 1.0xC001 reads 0xBFF
//   1.0xC011/0xC012 firmware version words of the image the PHY started from (the factory
//           image holds kPhy2FVersionHigh/Low)
//   helper (running only): 1.0xC02A command/reply: 10 erase, 2 prepare (buffer address in
//           1.0xC02C/0xC02D), 6 write 1.0xC029 words from the RAM buffer to the flash address
//           written in 1.0xC02C/0xC02D (count in 0xC02B, word sum in 0xC02F), 7 walk the
//           image's chain (next offset at +12): 0x0400 and the failing section in 0xC032
//           when it runs past what was written, else the last section index there;
//           1.0xC028 the largest buffer in words (kPhy2FMaxBuffer)
// The PHY keeps running between tool runs: its mode (normal, halted in its boot code, helper
// running) and its download bit are kept in memory/phy2f_mode.bin; its RAM is not.
// The firmware reports what the PHY runs in its PHY capabilities (bytes 26..33): the version
// words as the 32-bit value 1.0xC011 << 16 | 1.0xC012, little-endian, then four zero bytes.
// Knobs (function): phy2f_fail_command (a helper command that answers 0x0200, or 0x0400 for
// command 7), phy2f_no_start (flag: downloaded code never runs), phy2f_max_buffer (words).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/vexa/vexa_rask_eeprom.h"

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {

class TopologyDevice;

constexpr uint8_t kPartRask = 0x31;
// The netlist part of the NVR-interface PHY (model/phy_nvr_flash.h).
constexpr uint8_t kPartNvrPhy = 0x32;
constexpr uint16_t kRaskRegisterVersion = 0x0213;
constexpr uint16_t kRaskArbitrationDefault = 0x0A50;
constexpr uint16_t kRaskSerdesVersion = 0x10A5;
constexpr uint16_t kRaskSerdesBuild = 0x2047;
constexpr uint16_t kRaskSbusVersion = 0x0019;
constexpr uint16_t kRaskSbusBuild = 0x4001;

// The version bytes a PHY that the adapter firmware never programmed reports in the
// get-PHY-capabilities answer (bytes 26..33): for the Rask PHY its SerDes word then its SBus
// word, little-endian; for the others kFactoryPhyFirmwareVersion.
std::array<uint8_t, 8> unprogrammedPhyFirmwareVersion(Function& function);

class RaskPhy {
public:
    RaskPhy(Function& function, TopologyDevice& firmware);
    // True when the register belongs to the PHY (device 31); `value` holds what it reads.
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

private:
    void execute();
    void sbusWrite(uint8_t address, uint8_t reg, uint32_t value);

    Function& function_;
    TopologyDevice& firmware_;  // what the PHY runs
    std::map<uint16_t, uint16_t> registers_;
    std::map<uint16_t, uint32_t> sbus_;  // receiver << 8 | register
    uint8_t lastRequest_ = 0;            // the receiver whose kind-1 request was written last
    RaskEeprom eeprom_;                  // behind the I2C/MDIO bridge (vexa_rask_eeprom.h)
};

// The topology device image that the device capabilities announce (id 129) when the
// function's knob topology_image_part names its part; topology_image_flags: bit 0 loading,
// bit 1 programming enabled, bit 2 versioning scheme.
constexpr uint32_t kTopologyImageVersionHigh = 0x00030002;
constexpr uint32_t kTopologyImageVersionLow = 0x00010000;

constexpr uint8_t kPartPhy2F = 0x2F;
constexpr uint32_t kPhy2FFlashSize = 0x60100;
constexpr uint16_t kPhy2FVersionHigh = 0x0102;
constexpr uint16_t kPhy2FVersionLow = 0x0304;
constexpr uint16_t kPhy2FMaxBuffer = 1024;
constexpr uint32_t kPhy2FHelperBuffer = 0x00100000;  // RAM address of the helper's buffer
constexpr uint32_t kPhy2FVersionOffset = 288;

class Phy2F {
public:
    explicit Phy2F(Function& function);
    ~Phy2F();
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

    enum class State { Normal, Download, Helper };
    State state() const { return state_; }
    bool downloadBit() const;
    // The whole flash as it is now.
    std::vector<uint8_t> flash() const;
    // The version bytes of the image the flash holds (the last block's bytes 288..291); none
    // when the chain is broken or leaves the flash, or the bytes are erased.
    std::optional<std::array<uint8_t, 4>> flashVersion() const;
    // What the firmware reports for the PHY in its PHY capabilities (bytes 26..33).
    std::array<uint8_t, 8> capabilityVersion();
    // Words written to RAM since the last reset (the downloaded code).
    uint32_t ramWordsWritten() const { return ramWords_; }

private:
    uint16_t& reg(uint8_t device, uint16_t r) { return registers_[(uint32_t)device << 16 | r]; }
    void reset();
    void startFromFlash();
    void saveMode();
    void helperCommand(uint16_t command);
    bool failing(uint16_t command) const;

    Function& function_;
    std::map<uint32_t, uint16_t> registers_;
    std::map<uint32_t, uint16_t> ram_;
    uint32_t ramAddress_ = 0;
    uint16_t ramChecksum_ = 0;
    uint32_t ramWords_ = 0;
    State state_ = State::Normal;
    std::unique_ptr<FlashStore> flash_;
    std::unique_ptr<FlashStore> mode_;
    uint32_t flashWritten_ = 0;  // end of the highest write since the last erase
};

// What `hostsim show` tells about the function's PHY of part 0x2F (null without one): the
// version it runs, the version of the image its flash holds, and its mode.
nlohmann::json phy2FReport(Function& function);

}  // namespace hostsim::vexa
