// External PHYs behind a simulated 100-gigabit adapter, reached through the firmware's MDIO
// commands. The Rask PHY (netlist part 0x31) is the shared model of model/rask_phy.h: its
// versions are those of the firmware it runs: until the adapter firmware programs the PHY (see
// vexa_topology_device.h) the knobs' (raskKnobVersions), afterwards the programmed image's
// version words (high: SerDes, low: SBus). The adapter firmware's get-PHY-capabilities answer
// reports the same two words.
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

#include "model/rask_phy.h"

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

// The version bytes a PHY that the adapter firmware never programmed reports in the
// get-PHY-capabilities answer (bytes 26..33): for the Rask PHY its SerDes word then its SBus
// word, little-endian; for the others kFactoryPhyFirmwareVersion.
std::array<uint8_t, 8> unprogrammedPhyFirmwareVersion(Function& function);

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
