// The integrated OTP (iNVM) of the simulated gqab and gqac parts: 64 record dwords at
// 0x12120 + 4 i (memory/invm.bin in the device's folder), lock bits at 0x12220 + 4 i and the
// control register 0x12324 (bit 0 ready, bit 2 busy while a dword is programmed).
//
// Programming: after KOR_INVM_UNLOCK_WORD is written to the control register, each write of a
// data dword that is not locked sets the bits written (the OTP only ever sets bits; a 1 never
// becomes 0 again) and each write of 1 to a lock register locks its dword; any other control
// write locks the whole OTP again, and so does a power cycle. With the OTP protected
// (0x12114 bit 0) nothing is programmed.
//
// Factory records (word records: bits 0-2 = 1, address in 9-15, value in 16-31): the port's
// MAC address in words 0-2 and the autoload word 0x0A; the image version (kFactoryInvmMajor.
// kFactoryInvmMinor, image type kFactoryInvmImageType) in dword 61. The subsystem words come
// from the PCI identity.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/vosk/vosk_serial_eeprom.h"

namespace hostsim::vosk {

constexpr uint32_t kRegInvmData = 0x12120;
constexpr uint32_t kRegInvmLock = 0x12220;
constexpr uint32_t kRegInvmControl = 0x12324;
constexpr uint32_t kInvmDwords = 64;
constexpr uint32_t kInvmReady = 1u << 0;
constexpr uint32_t kInvmBusy = 1u << 2;
constexpr uint64_t kInvmProgramNs = 50'000;
constexpr uint16_t kInvmAutoloadWord = 0x0A;
constexpr uint16_t kFactoryAutoload = 0x206F;  // placeholder
constexpr uint8_t kFactoryInvmMajor = 1;       // placeholders
constexpr uint8_t kFactoryInvmMinor = 2;
constexpr uint8_t kFactoryInvmImageType = 3;

uint32_t invmWordRecord(uint16_t address, uint16_t value);
// The factory records for a port with this MAC address.
std::vector<uint32_t> factoryInvm(const std::array<uint8_t, 6>& mac);

// What a host-side reading of the records finds (for `hostsim show`).
struct InvmReading {
    std::vector<std::pair<uint16_t, uint16_t>> words;  // address, value, in record order
    int major = -1;                                    // -1: no version record
    int minor = -1;
    int imageType = -1;
};
InvmReading readInvm(const std::array<uint32_t, kInvmDwords>& dwords);

class Invm {
public:
    Invm(const std::string& path, const std::function<std::vector<uint32_t>()>& factory, std::function<uint64_t()> now,
         std::function<bool()> otpProtected);
    bool owns(uint32_t offset) const;
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    void powerOn() { unlocked_ = false; }
    uint32_t dword(uint32_t i) const;
    std::array<uint32_t, kInvmDwords> dwords() const;
    void addToShow(nlohmann::json& state) const;

private:
    std::unique_ptr<EepromStore> store_;  // dwords as word pairs (low word first), then the lock bits
    std::function<uint64_t()> now_;
    std::function<bool()> otpProtected_;
    bool unlocked_ = false;
    uint64_t busyUntil_ = 0;
};

}  // namespace hostsim::vosk
