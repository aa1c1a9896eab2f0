// The simulated gigabit MAC's security engines: MAC security (LinkSec) on the wire and the
// IPsec security-association tables of gqn.
//
// LinkSec (gqn and the chipset-hub MACs 52 to 55 and 57 to 62). The transmit control 0xB004
// bits 1..0 give the mode (0 off, 1 integrity only, 2 integrity and confidentiality); a frame
// whose transmit descriptor asks for it (dword 2 bit 18 on gqn, bit 28 on the hub MACs) leaves
// tagged and protected (wire/macsec_frame.h, GCM-AES-128) with the SCI (0xB008, 0xB00C and port
// 1), association 1 when 0xB010 bit 4 selects it (else 0) and that association's packet number
// (0xB018 or 0xB01C, kept byte-swapped, one more after each frame), under the transmit key
// 0xB020..0xB02C. The receive side (0xB304 bits 3..2: 0 off, 1 check, 2 strict) checks a tagged
// frame under the receive key 0xB350..0xB35C when the receive association is valid (0xB314 bit
// 0) and is the one the tag names (0xB310 bits 1..0); a good frame comes to the host as it was
// sent, with the security-processed status (gqn: descriptor dword 2 bit 17; the hub MACs:
// dword 0 bit 24); a frame that fails is dropped in strict mode and otherwise comes tagged, as
// it arrived, with the error status (gqn dword 2 bit 27, hubs dword 0 bit 29). A key's bytes
// are its four dwords in memory order. Knob `linksec_key_ignored` (shared with the 10-gigabit
// model): the transmit side protects with a key of zeros.
//
// IPsec (gqn). The transmit slots (index 0xB450 low byte; address 0xB460..0xB46C, SPI 0xB454)
// and the receive table (index 0xB400; SPI 0xB404, flags 0xB408, salt 0xB40C, address
// 0xB410..0xB41C, key 0xB420..0xB42C). A write of 0xB408 with bit 30 (valid) while 0xB400
// bit 31 is clear appends the receive registers as a new entry; with bit 31 set it replaces
// the flags of the selected entry. Writing 0xB400 with bit 31 loads that entry's fields into
// the registers. The flags read back the entry count in bits 16..8 and bit 31 (busy) for two
// reads after a write; knob `ipsec_sa_busy` keeps bit 31 set.
//
// IPsec on the wire (gqn, vosk_ipsec_path.cpp; ipsec_frame.h, AES-128-GCM). With 0xB430 bit 0
// a frame whose advanced data descriptor has dword 3 bit 10 is protected under the transmit
// slot its context descriptor's dword 1 bits 7:0 name, by the context's dword 2 bits 13 (ESP)
// and 14 (encrypting; neither: AH); the slot holds no key, so the key and salt are those of the
// valid receive entry with the slot's address and SPI (none: the frame leaves as it is). With
// bit 1 a received ESP or AH frame is looked up by its SPI and destination (the entry's last
// address word) among the valid receive entries: one that checks under the entry's key and
// salt comes with dword 2 bit 17 and dword 0 bit 12 (AH) or 13 (ESP), decrypted when the
// entry's flags have bit 4; a failed check adds error bit 27, no entry bit 28 (the frame as it
// arrived). The key's and salt's bytes are the registers' in memory order. Knob
// `ipsec_wrong_key`: the transmit side protects with its key's first byte changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "wire/ipsec_frame.h"
#include "wire/macsec_frame.h"

namespace hostsim::vosk {

constexpr const char* kKnobIpSecBusy = "ipsec_sa_busy";

constexpr uint32_t kRegLinkSecTxControl = 0xB004;
constexpr uint32_t kRegLinkSecTxSciLow = 0xB008;
constexpr uint32_t kRegLinkSecTxSciHigh = 0xB00C;
constexpr uint32_t kRegLinkSecTxSa = 0xB010;
constexpr uint32_t kRegLinkSecTxPn0 = 0xB018;
constexpr uint32_t kRegLinkSecTxPn1 = 0xB01C;
constexpr uint32_t kRegLinkSecTxKey = 0xB020;
constexpr uint32_t kRegLinkSecRxControl = 0xB304;
constexpr uint32_t kRegLinkSecRxKey = 0xB350;
constexpr uint32_t kRegLinkSecRxSa = 0xB310;
constexpr uint32_t kRegLinkSecRxSaValid = 0xB314;

class SecurityEngine {
public:
    using Read = std::function<uint32_t(uint32_t)>;
    using Write = std::function<void(uint32_t, uint32_t)>;
    using Knob = std::function<bool(const char*)>;
    SecurityEngine(Read read, Write write, Knob knob, uint32_t macType);

    // The IPsec table registers (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    void reset();

    // A frame (without FCS) on its way out with its descriptor's dword 2: tagged and protected
    // when the engine and the descriptor ask for it.
    void transmit(std::vector<uint8_t>& data, uint32_t command);
    // The outcome of a received frame (without FCS); a good tagged frame is given back plain.
    struct Received {
        bool drop = false;
        uint32_t statusBits = 0;  // ORed into the written-back status dword (dword 2)
        uint32_t dword0Bits = 0;  // ORed into dword 0
    };
    Received receive(std::vector<uint8_t>& data);
    // IPsec on a frame (without FCS) on its way out, with its data descriptor's dword 3 and the
    // last context descriptor; and on a received frame (vosk_ipsec_path.cpp).
    void transmitIpSec(std::vector<uint8_t>& data, uint32_t options, const uint32_t context[4]);
    Received receiveIpSec(std::vector<uint8_t>& data);

private:
    struct RxEntry {
        uint32_t spi = 0;
        uint32_t flags = 0;
        uint32_t salt = 0;
        std::array<uint32_t, 4> address{};
        std::array<uint32_t, 4> key{};
    };
    wire::AesKey key(uint32_t first);
    const RxEntry* findRxEntry(uint32_t spi, uint32_t destination) const;
    static wire::IpSecAssociation association(const RxEntry& e, wire::IpSecProtocol protocol);
    // The hub MACs' descriptor and status bits (the others with LinkSec: gqn's).
    bool hubLayout() const;
    bool hasLinkSec() const;

    Read read_;
    Write write_;
    Knob knob_;
    uint32_t macType_;
    std::vector<RxEntry> rxTable_;
    std::map<uint32_t, std::array<uint32_t, 5>> txSlots_;  // address words and SPI per slot
    int busyReads_ = 0;
};

}  // namespace hostsim::vosk
