// The simulated 10-gigabit MAC's IPsec tables (parvox_ipsec.h).
#include "model/parvox/parvox_ipsec.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kStore = 1u << 31;
constexpr uint32_t kLoad = 1u << 30;
constexpr uint32_t kIndexShift = 3;
constexpr uint32_t kIndexMask = 0x3FF;
constexpr uint32_t kTableShift = 1;
constexpr uint32_t kTableMask = 0x3;
constexpr uint32_t kTableIp = 1;
constexpr uint32_t kTableSpi = 2;
constexpr uint32_t kTableKey = 3;

// slot() maps only offsets inside the two blocks, so read and write must pass this test before
// touching a register; 0x8918 to 0x8DFF belongs to neither block.
bool inBlock(uint32_t offset) {
    return (offset >= kIpSecTxIndex && offset <= kIpSecTxSalt) || (offset >= kIpSecRxIndex && offset <= kIpSecRxMode);
}

}  // namespace

// reset() also gives the tables their sizes, so it must run before any access.
IpSecTables::IpSecTables(Knob knob) : knob_(std::move(knob)) { reset(); }

void IpSecTables::reset() {
    for (uint32_t& r : regs_) {
        r = 0;
    }
    tx_.assign(kIpSecSpiEntries, {});
    ip_.assign(kIpSecIpEntries, {});
    spi_.assign(kIpSecSpiEntries, SpiEntry{});
}

bool IpSecTables::read(uint32_t offset, uint32_t* value) {
    if (!inBlock(offset) || (offset & 3) != 0) {
        return false;
    }
    *value = reg(offset);
    return true;
}

bool IpSecTables::write(uint32_t offset, uint32_t value) {
    if (!inBlock(offset) || (offset & 3) != 0) {
        return false;
    }
    // The value lands in the register before the command runs, so the stuck knob leaves bits 31
    // and 30 readable as written.
    setReg(offset, value);
    if (knob_(kKnobIpSecIndexStuck)) {
        return true;  // the command bits stay set and nothing moves
    }
    if (offset == kIpSecTxIndex && (value & kStore) != 0) {
        // The ten-bit index cannot pass the 1024 entries. Writing 0x80000029 stores into entry 5,
        // and the register then reads 0x29, with enable bit 0 kept.
        std::array<uint32_t, 5>& entry = tx_[(value >> kIndexShift) & kIndexMask];
        for (uint32_t i = 0; i < 4; ++i) {
            entry[i] = reg(kIpSecTxKey + 4 * i);
        }
        entry[4] = reg(kIpSecTxSalt);
        setReg(offset, value & ~kStore);
    } else if (offset == kIpSecRxIndex && (value & (kStore | kLoad)) != 0) {
        rxCommand(value);
        setReg(offset, value & ~(kStore | kLoad));
    }
    return true;
}

// Moves one entry between a table and the registers; a store wins when both command bits are set.
// For example, 0x8000001D stores the SPI registers into entry 3, as 0x1D holds index 3, table 2
// and the enable bit.
void IpSecTables::rxCommand(uint32_t value) {
    const uint32_t index = (value >> kIndexShift) & kIndexMask;
    const uint32_t table = (value >> kTableShift) & kTableMask;
    const bool store = (value & kStore) != 0;
    // An IP index of 128 or more falls past this branch and then matches neither table below, so
    // nothing moves.
    if (table == kTableIp && index < kIpSecIpEntries) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (store) {
                ip_[index][i] = reg(kIpSecRxAddress + 4 * i);
            } else {
                setReg(kIpSecRxAddress + 4 * i, ip_[index][i]);
            }
        }
        return;
    }
    SpiEntry& e = spi_[index];
    if (table == kTableSpi) {
        if (store) {
            e.spi = reg(kIpSecRxSpi);
            e.ipIndex = reg(kIpSecRxIpIndex);
        } else {
            setReg(kIpSecRxSpi, e.spi);
            setReg(kIpSecRxIpIndex, e.ipIndex);
        }
    } else if (table == kTableKey) {
        // Key and SPI commands reach the same SpiEntry, so a new association needs both stores at
        // one index.
        for (uint32_t i = 0; i < 4; ++i) {
            if (store) {
                e.key[i] = reg(kIpSecRxKey + 4 * i);
            } else {
                setReg(kIpSecRxKey + 4 * i, e.key[i]);
            }
        }
        if (store) {
            e.salt = reg(kIpSecRxSalt);
            e.mode = reg(kIpSecRxMode);
        } else {
            setReg(kIpSecRxSalt, e.salt);
            setReg(kIpSecRxMode, e.mode);
        }
    }
}

namespace {

// The lowest byte of each word comes first: 0x04030201 gives 01 02 03 04.
wire::AesKey keyBytes(const uint32_t* words) {
    wire::AesKey key{};
    for (size_t i = 0; i < 16; ++i) {
        key[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
    }
    return key;
}

std::array<uint8_t, 4> saltBytes(uint32_t salt) {
    return {(uint8_t)salt, (uint8_t)(salt >> 8), (uint8_t)(salt >> 16), (uint8_t)(salt >> 24)};
}

constexpr uint32_t kModeValidBit = 1u << 0;
constexpr uint32_t kModeProtocolShift = 2;

}  // namespace

void IpSecTables::transmit(std::vector<uint8_t>& frame, uint32_t dataDword3, uint32_t contextDword1,
                           uint32_t contextDword2) {
    if ((dataDword3 & kIpSecTxDescriptorBit) == 0 || (reg(kIpSecTxIndex) & 1) == 0) {
        return;
    }
    const std::array<uint32_t, 5>& entry = tx_[contextDword1 & 0xFF];
    wire::IpSecAssociation sa;
    sa.key = keyBytes(entry.data());
    // Changes the local copy alone, so the stored key stays as written.
    if (knob_(wire::kKnobIpSecWrongKey)) {
        sa.key[0] ^= 0x01;
    }
    sa.salt = saltBytes(entry[4]);
    // Without the ESP bit the result is AH, whatever the encrypt bit says.
    sa.protocol = (contextDword2 & kIpSecContextEsp) == 0        ? wire::IpSecProtocol::Ah
                  : (contextDword2 & kIpSecContextEncrypt) != 0 ? wire::IpSecProtocol::EspEncrypt
                                                                : wire::IpSecProtocol::EspAuthenticate;
    (void)wire::protectIpSec(frame, sa);
}

IpSecTables::Received IpSecTables::receive(std::vector<uint8_t>& frame) {
    Received r;
    wire::IpSecHeader h;
    if ((reg(kIpSecRxIndex) & 1) == 0 || !wire::findIpSecHeader(frame, &h)) {
        return r;
    }
    r.dword0 = h.esp ? kIpSecRxEsp : kIpSecRxAh;
    // Counts as unknown until an association matches; the final return reports it this way.
    r.dword2 = kIpSecRxChecked | kIpSecRxUnknown;
    // IP entry 0 is a valid index: an SPI entry is in use by its mode's valid bit.
    for (uint32_t ip = 0; ip < ip_.size(); ++ip) {
        // The register word is swapped before the comparison: 0x0201A8C0 matches a destination of
        // 0xC0A80102.
        if (__builtin_bswap32(ip_[ip][3]) != h.destination) {
            continue;
        }
        // When no valid SPI entry names this IP index, the search goes on to later IP entries
        // holding the same address.
        for (const SpiEntry& e : spi_) {
            if ((e.mode & kModeValidBit) == 0 || e.ipIndex != ip || __builtin_bswap32(e.spi) != h.spi) {
                continue;
            }
            wire::IpSecAssociation sa;
            sa.key = keyBytes(e.key.data());
            sa.salt = saltBytes(e.salt);
            const uint32_t protocol = (e.mode >> kModeProtocolShift) & 3;
            // Values 1 and 2 both select ESP without encryption. Mode 0x0D is valid with protocol
            // 3, hence encrypting.
            sa.protocol = protocol == 0   ? wire::IpSecProtocol::Ah
                          : protocol == 3 ? wire::IpSecProtocol::EspEncrypt
                                          : wire::IpSecProtocol::EspAuthenticate;
            // Replaces the unknown bit set above. The first matching association decides, and a
            // failed check does not try another.
            r.dword2 = kIpSecRxChecked | (wire::checkIpSec(frame, sa) ? 0 : kIpSecRxFailed);
            return r;
        }
    }
    return r;
}

}  // namespace hostsim::parvox
