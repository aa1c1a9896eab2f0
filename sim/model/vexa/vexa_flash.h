// The flash of a simulated 100-gigabit adapter, kept in the function's "nvm" memory, and
// the firmware's view of it: the shadow RAM (the start of the active NVM bank), the banks
// of the NVM, Option ROM and netlist modules named by their shadow-RAM pointer words, and
// the minimum-security-revision area.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// Layout of the factory image the model lays into an erased flash (bytes).
constexpr uint32_t kNvmBankStart = 0x10000;
constexpr uint32_t kNvmBankSize = 0x30000;
constexpr uint32_t kOromBankStart = 0x70000;
constexpr uint32_t kOromBankSize = 0x20000;
constexpr uint32_t kNetlistBankStart = 0xB0000;
constexpr uint32_t kNetlistBankSize = 0x10000;
constexpr uint32_t kMinSrevArea = 0xE0000;   // 12 bytes (module 0x130)
constexpr uint32_t kShadowRamBytes = (512u << 3) * 2;  // 4096 words

// Module ids of the NVM commands.
constexpr uint16_t kModuleFlat = 0;
constexpr uint16_t kModuleNvm = 0x42;
constexpr uint16_t kModuleOrom = 0x44;
constexpr uint16_t kModuleNetlist = 0x46;
constexpr uint16_t kModuleMinSrev = 0x130;

class Flash {
public:
    explicit Flash(Function& function) : function_(function) {}

    uint32_t size() const;
    // True when the flash still holds its erased state where the image starts.
    bool erased() const;
    // Writes the factory image: shadow RAM with its control and pointer words, an NVM
    // bank with versions, an Option ROM bank with a valid CIVD record and a netlist bank.
    void formatFactoryImage(uint16_t deviceId);

    // Firmware return code (0 success, 14 out of range) of one access. `flash` reads the
    // flash itself rather than the shadow RAM (module 0 only).
    uint16_t read(uint16_t module, uint32_t offset, bool flash, uint8_t* out, uint32_t length) const;
    uint16_t update(uint16_t module, uint32_t offset, const uint8_t* data, uint32_t length);
    uint16_t erase(uint16_t module);

    // Start of the active bank of a module (0x42, 0x44, 0x46), from the shadow RAM.
    uint32_t activeBank(uint16_t module) const;
    uint32_t inactiveBank(uint16_t module) const;

private:
    uint16_t shadowWord(uint32_t word) const;
    uint32_t shadowRamBase() const;
    uint32_t bankSize(uint16_t module) const;
    bool writeBytes(uint32_t offset, const void* data, uint32_t length);

    Function& function_;
};

}  // namespace hostsim::vexa
