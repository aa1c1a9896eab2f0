// The Rask PHY (netlist part 0x31 on 100-gigabit boards, devices 0x158A / 0x158B on 40-gigabit
// boards), as it answers on its MDIO registers. Device 0x1F:
//   0x0000  firmware version word (kRaskRegisterVersion)
//   0xF404  reset and EEPROM control (plain register)
//   0xF418  EEPROM arbitration: bit 0 set while the tool reaches the PHY's EEPROM; starts
//           at kRaskArbitrationDefault
//   0xF441..0xF449  the SBus command registers: 0xF441 command (0x21 write, 0x22 read),
//           0xF442 receiver << 8 | register, 0xF444 / 0xF445 the data to write (low, high),
//           0xF443 written 1 runs the command at once (it reads 0: done), 0xF448 / 0xF449
//           the data read (low, high)
//   0xF707  temperature: low byte the sensor's degrees + 75 (kRaskTemperature), high byte the
//           threshold as written (degrees + 75); 0xF006, 0xF705, 0xF706 plain registers
//   0xF840..0xF847  the Qrln RAM (kQrlnWords words): 0xF840 address, 0xF841 the word to write,
//           0xF842 the word read, 0xF843 go (2 writes 0xF841 at the address, 1 reads into
//           0xF842; bit 1 reads set while busy), 0xF844 bit 1 increments the address after a
//           write, bit 0 after a read; 0xF847 status (reads 0)
// With `allDevices` (the 40-gigabit boards) the PHY's other MDIO devices are plain registers
// (its loopback and FEC controls); otherwise only device 0x1F and the EEPROM bridge answer.
// Among them the loopbacks: bit 14 of 3.0x0000, 0x1000, 0x2000-0x2600 and 0x3000-0x3600 (step
// 0x200) loops the PCS, bit 0 of 1.0x0000, 0x2000, 0x4000 and 0x6000 the PMA; `loopbackBits`
// gives those fourteen bits (PCS first), whose every change makes the MAC's link train again.
// On its SBus, register 3 of receiver 1 (the SerDes) runs an interrupt of kind 2 with the code
// in bits 16-23 (0 version, 0x3F build, 0x3C the CRC of the last SerDes upload: 0 good, 0xFF
// bad): register 4 of the receiver answers, the result in the low half, bit 16 busy. Register
// 2 of a receiver holds a kind-1 request (code << 16 | data) that register 7 of receiver 0xFD
// (the SBus module) set to 1 runs; on the SBus module itself code 0 asks for its version, 1
// for its build, 2 for the CRC of the last SBus-master upload (1 good, 0 bad): register 8 of
// the receiver answers, the result in the high half, 0x8000 busy. Other codes answer 0.
// An upload is the data words written to register 0x14 of receiver 0xFD (SBus master) or 0x0A
// of receiver 0xFF (SerDes) in burst mode; the PHY checks the words' 32-bit sum against the
// last word (kRaskUploadCheck: the sum of all the words is 0) and answers the CRC request by it.
// The version words are those `running` gives (SerDes word, then SBus word, each
// version << 16 | build, little-endian).
// Knobs (function): rask_sbus_stuck (flag) - results stay busy; sbus_crc_fail (flag) - every
// upload's CRC answer is bad; qrln_busy_reads N - the Qrln RAM stays busy for N reads of 0xF843
// after each go.
// Its EEPROM sits behind an I2C/MDIO bridge (rask_eeprom.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "model/rask_eeprom.h"

namespace hostsim {

class Function;

constexpr uint16_t kRaskRegisterVersion = 0x0213;
constexpr uint16_t kRaskArbitrationDefault = 0x0A50;
constexpr uint16_t kRaskSerdesVersion = 0x10A5;
constexpr uint16_t kRaskSerdesBuild = 0x2047;
constexpr uint16_t kRaskSbusVersion = 0x0019;
constexpr uint16_t kRaskSbusBuild = 0x4001;
constexpr int8_t kRaskTemperature = 41;  // placeholder: the sensor's reading in degrees
constexpr uint32_t kQrlnWords = 0x8000;

// The versions a Rask PHY runs before anything programs it: the knobs rask_serdes_version
// and rask_sbus_version (version << 16 | build; 0 or unset: the defaults above), as the
// eight bytes `running` gives.
std::array<uint8_t, 8> raskKnobVersions(Function& function);

// A burst upload whose words sum to 0 (mod 2^32) passes the PHY's check: the tool that makes
// an image ends each module with the word that makes it so.
uint32_t raskUploadCheckWord(const std::vector<uint32_t>& words);

class RaskPhy {
public:
    RaskPhy(Function& function, std::function<std::array<uint8_t, 8>()> running, bool allDevices = false);
    // True when the register belongs to the PHY; `value` holds what it reads.
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

    const std::vector<uint16_t>& qrlnRam() const { return qrln_; }
    // The words of the last completed upload to the SBus master (receiver 0xFD) or SerDes (0xFF).
    const std::vector<uint32_t>& upload(uint8_t receiver) { return uploads_[receiver]; }
    int8_t temperature() const { return kRaskTemperature; }
    uint32_t loopbackBits() const;
    bool pcsLoopback() const;  // every PCS lane looped
    bool pmaLoopback() const;  // every PMA lane looped

private:
    void execute();
    void sbusWrite(uint8_t address, uint8_t reg, uint32_t value);
    bool uploadGood(uint8_t receiver);
    uint16_t qrlnControl(uint16_t value);

    Function& function_;
    std::function<std::array<uint8_t, 8>()> running_;
    bool allDevices_;
    std::map<uint16_t, uint16_t> registers_;  // device 0x1F
    std::map<uint32_t, uint16_t> others_;     // device << 16 | register, the other devices
    std::map<uint16_t, uint32_t> sbus_;       // receiver << 8 | register
    std::map<uint8_t, std::vector<uint32_t>> uploads_;
    std::map<uint8_t, std::vector<uint32_t>> burst_;  // the upload being written
    uint8_t lastRequest_ = 0;                         // the receiver whose kind-1 request was written last
    std::vector<uint16_t> qrln_;
    uint32_t qrlnAddress_ = 0;
    int64_t qrlnBusy_ = 0;
    RaskEeprom eeprom_;  // behind the I2C/MDIO bridge (rask_eeprom.h)
};

}  // namespace hostsim
