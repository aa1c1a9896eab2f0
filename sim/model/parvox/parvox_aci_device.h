// The part of a simulated Tqk or Vqh adapter that stands in front of its firmware: the
// flash chip (memory/flash.bin, sparse; 16 MiB, or `flash_mib` 8 when first made) with the
// factory image, the mapped firmware RAM, the firmware, its two command windows and the
// flash, firmware and reset registers around them. The flash is also reached around the
// firmware, as on the 100-gigabit parts and with the same models: the SPI controller
// (0xB70F4-0xB7300; counted knobs spi_busy, spi_error, spi_size_mismatch) and the bit-bang
// pins 0x83110, both in front of the chip's SPI NOR commands (a controller transfer past the
// chip's end answers the SPI error bit).
//
// Function knobs, besides the firmware's (parvox_firmware.h):
//   fw_recovery    0x83048 bits 23:16 (0x0B/0x30, 0x0C/0x31, 0x33 the recovery codes); 5 and 6
//                  also set 0xB6134 bit 2 and bit 1
//   tools_owner    another agent holds the tools window, its stamp this many seconds old
//                  (0: a stamp of 0), from when the host's firmware first sees the value
//   tools_disabled flag: 0x82044 bit 0 clear
//   aci_disabled   flag: 0x82048 bit 0 clear
//   aci_busy       counted: the next N reads of an idle window's control register find it
//                  busy (bit 1), as while another agent's command runs
//   aci_no_answer  flag: commands are taken and never answered (bit 1 stays)
//   blank_flash    1: 0xB6108 bit 6 clear (the flash holds no image); 2: bit 7 clear as well
//   flash_in_bar   flag: 0x11048 shows the flash exposed in the BAR (else bit 3 clear)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "model/flash_store.h"
#include "model/function.h"
#include "model/parvox/parvox_command_window.h"
#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_firmware_ram.h"
#include "model/vexa/vexa_bit_bang.h"
#include "model/vexa/vexa_spi_flash.h"

namespace hostsim::parvox {

class AciDevice {
public:
    // What the adapter around the firmware tells it: the host's clock (virtual time
    // included), the link on the wire and the module in the cage.
    struct Surroundings {
        std::function<uint64_t()> nowNs;
        std::function<WireLink()> link;
        std::function<ModuleKind()> module;
    };
    AciDevice(Function& function, bool vqh, Surroundings surroundings);
    ~AciDevice();

    // True when the offset is one this part answers. Asked on every register access, with
    // whether the function's knobs were clear (Function::knobsClear) when the access came:
    // what must be followed first (a reset, another agent's hold) is tested in line, and the
    // command windows answer their own registers in line.
    bool read(uint32_t offset, uint32_t* value, bool knobsClear) {
        followEmpReset();
        followForeignOwner(knobsClear);
        return normal_->read(offset, value) || tools_->read(offset, value) || readDevice(offset, value);
    }
    bool write(uint32_t offset, uint32_t value, bool knobsClear);
    // Power off and on: the view is rebuilt from the valid bank, the windows and the
    // resources start idle.
    void powerCycle();
    void addToShow(nlohmann::json& j);

    Firmware& firmware() { return *firmware_; }
    FlashStore& flash() { return *flash_; }
    FirmwareRam& ram() { return *ram_; }
    CommandWindow& toolsWindow() { return *tools_; }
    CommandWindow& normalWindow() { return *normal_; }

private:
    bool take(const char* knob);
    // The registers around the windows.
    bool readDevice(uint32_t offset, uint32_t* value);
    // An EMP reset: asked for by the firmware, it keeps both windows disabled for its
    // time, then the firmware starts again and the counter 0x83100 grows.
    void followEmpReset() {
        if (firmware_->empResetAsked() || empResetDoneNs_) {
            followAskedEmpReset();
        }
    }
    void followAskedEmpReset();
    bool resetting() const { return empResetDoneNs_.has_value(); }
    // The tools_owner knob: another agent's hold on the tools window, applied when first seen.
    // A description without knobs (still as it was loaded when it had none) answers before
    // the knob read and the search.
    void followForeignOwner(bool knobsClear) {
        if (knobsClear) {
            FirmwareRamState& s = ram_->state();
            if (s.foreignOwnerApplied != 0) {
                s.foreignOwnerApplied = 0;
            }
            return;
        }
        followForeignOwnerKnob();
    }
    void followForeignOwnerKnob();
    uint32_t flashStatus();

    Function& function_;
    bool vqh_;
    std::function<uint64_t()> nowNs_;
    std::unique_ptr<FlashStore> flash_;
    std::unique_ptr<FirmwareRam> ram_;
    std::unique_ptr<Firmware> firmware_;
    std::unique_ptr<CommandWindow> normal_;
    std::unique_ptr<CommandWindow> tools_;
    std::unique_ptr<vexa::SpiController> spi_;
    std::unique_ptr<vexa::BitBangPins> bitBang_;
    std::optional<uint64_t> empResetDoneNs_;
};

}  // namespace hostsim::parvox
