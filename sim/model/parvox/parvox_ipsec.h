// The simulated 10-gigabit MAC's IPsec security-association tables (tqb and later): the
// transmit table of 1024 keys and salts, the receive IP table of 128 addresses and the receive
// SPI table of 1024 associations, reached through two index registers.
//
// Transmit: 0x8900 bit 0 enables the engine; a write with bit 31 stores the key 0x8904..0x8910
// and the salt 0x8914 at the index in bits 12:3 and clears bit 31.
// Receive: 0x8E00 bit 0 enables the engine; bits 12:3 the index, bits 2:1 the table (1 the IP
// table: address 0x8E04..0x8E10; 2 the SPI table: SPI 0x8E14 and the IP index 0x8E18; 3 the key
// part of the SPI table: key 0x8E1C..0x8E28, salt 0x8E2C and mode 0x8E30 (bit 0 valid, bit 4
// IPv6, bits 3:2 the protocol)). A write with bit 31 stores those registers into the entry, one
// with bit 30 loads the entry into them; either bit reads clear once done. The transmit key
// registers are this model's placement (the device's are not given).
//
// The data path protects and checks frames by them (ipsec_frame.h, AES-128-GCM): a transmitted
// frame whose data descriptor asks for IPsec (dword 3 bit 10) is protected under the transmit
// entry that its context descriptor's dword 1 bits 7:0 name, by the protocol of the context's
// dword 2 (bit 13 ESP, bit 14 encrypting; neither AH). A received ESP or AH frame is looked up
// by its destination address in the IP table and its SPI with that IP index in the SPI table
// (each as the frame carries it, the registers holding them byte-swapped); one that is found
// and checks comes to the host decrypted, its ICV as it arrived, with advanced dword 2 bit 17
// and dword 0 bit 12 (AH) or 13 (ESP); one whose check fails adds error bit 27, one with no
// association error bit 28 (it comes as it arrived). The engines work while 0x8900 and 0x8E00
// bit 0 are set. The key's and the salt's bytes are the registers' words in memory order.
//
// Knob "ipsec_index_stuck": bits 31 and 30 of both index registers never clear and nothing is
// stored or loaded. Knob "ipsec_wrong_key": the transmit side protects with its key's first
// byte changed, so that the receiver's check fails.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "wire/ipsec_frame.h"

namespace hostsim::parvox {

constexpr uint32_t kIpSecTxIndex = 0x8900;
constexpr uint32_t kIpSecTxKey = 0x8904;
constexpr uint32_t kIpSecTxSalt = 0x8914;
constexpr uint32_t kIpSecRxIndex = 0x8E00;
constexpr uint32_t kIpSecRxAddress = 0x8E04;
constexpr uint32_t kIpSecRxSpi = 0x8E14;
constexpr uint32_t kIpSecRxIpIndex = 0x8E18;
constexpr uint32_t kIpSecRxKey = 0x8E1C;
constexpr uint32_t kIpSecRxSalt = 0x8E2C;
constexpr uint32_t kIpSecRxMode = 0x8E30;
constexpr uint32_t kIpSecSpiEntries = 1024;
constexpr uint32_t kIpSecIpEntries = 128;
constexpr const char* kKnobIpSecIndexStuck = "ipsec_index_stuck";
constexpr uint32_t kIpSecTxDescriptorBit = 1u << 10;  // the data descriptor's dword 3
constexpr uint32_t kIpSecContextEsp = 1u << 13;       // the context descriptor's dword 2
constexpr uint32_t kIpSecContextEncrypt = 1u << 14;
constexpr uint32_t kIpSecRxChecked = 1u << 17;  // advanced write-back dword 2
constexpr uint32_t kIpSecRxFailed = 1u << 27;
constexpr uint32_t kIpSecRxUnknown = 1u << 28;
constexpr uint32_t kIpSecRxAh = 1u << 12;  // advanced write-back dword 0
constexpr uint32_t kIpSecRxEsp = 1u << 13;

class IpSecTables {
public:
    using Knob = std::function<bool(const char*)>;
    explicit IpSecTables(Knob knob);

    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    void reset();

    // A frame on its way out with its data descriptor's dword 3 and its context's dwords 1
    // and 2 (the transmit engine off, or no IPsec asked for: untouched).
    void transmit(std::vector<uint8_t>& frame, uint32_t dataDword3, uint32_t contextDword1, uint32_t contextDword2);
    // A received frame (without FCS): the write-back's dword 0 and dword 2 bits, the frame
    // decrypted when it checks.
    struct Received {
        uint32_t dword0 = 0;
        uint32_t dword2 = 0;
    };
    Received receive(std::vector<uint8_t>& frame);

private:
    struct SpiEntry {
        uint32_t spi = 0;
        uint32_t ipIndex = 0;
        std::array<uint32_t, 4> key{};
        uint32_t salt = 0;
        uint32_t mode = 0;
    };
    void rxCommand(uint32_t value);
    // The registers of both blocks, one slot each: the transmit block first, then the receive
    // block (an offset inside one of them, dword aligned).
    static constexpr uint32_t kTxRegisters = (kIpSecTxSalt - kIpSecTxIndex) / 4 + 1;
    static constexpr uint32_t kRxRegisters = (kIpSecRxMode - kIpSecRxIndex) / 4 + 1;
    static uint32_t slot(uint32_t offset) {
        return offset >= kIpSecRxIndex ? kTxRegisters + (offset - kIpSecRxIndex) / 4 : (offset - kIpSecTxIndex) / 4;
    }
    uint32_t reg(uint32_t offset) const { return regs_[slot(offset)]; }
    void setReg(uint32_t offset, uint32_t value) { regs_[slot(offset)] = value; }

    Knob knob_;
    uint32_t regs_[kTxRegisters + kRxRegisters] = {};
    std::vector<std::array<uint32_t, 5>> tx_;  // key words and salt
    std::vector<std::array<uint32_t, 4>> ip_;
    std::vector<SpiEntry> spi_;
};

}  // namespace hostsim::parvox
