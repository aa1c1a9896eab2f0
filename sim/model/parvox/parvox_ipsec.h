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
// Knob "ipsec_index_stuck": bits 31 and 30 of both index registers never clear and nothing is
// stored or loaded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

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

class IpSecTables {
public:
    using Knob = std::function<bool(const char*)>;
    explicit IpSecTables(Knob knob);

    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    void reset();

private:
    struct SpiEntry {
        uint32_t spi = 0;
        uint32_t ipIndex = 0;
        std::array<uint32_t, 4> key{};
        uint32_t salt = 0;
        uint32_t mode = 0;
    };
    void rxCommand(uint32_t value);
    uint32_t reg(uint32_t offset) const;

    Knob knob_;
    std::map<uint32_t, uint32_t> regs_;
    std::vector<std::array<uint32_t, 5>> tx_;  // key words and salt
    std::vector<std::array<uint32_t, 4>> ip_;
    std::vector<SpiEntry> spi_;
};

}  // namespace hostsim::parvox
