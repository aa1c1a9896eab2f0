// The simulated gqn MAC's IPsec engine on the frames its data path moves (vosk_security.h).
#include "model/vosk/vosk_security.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kRegIpSecControl = 0xB430;
constexpr uint32_t kEngineTransmit = 1u << 0;
constexpr uint32_t kEngineReceive = 1u << 1;
constexpr uint32_t kDataIpSec = 1u << 10;        // data descriptor dword 3
constexpr uint32_t kContextEsp = 1u << 13;       // context descriptor dword 2
constexpr uint32_t kContextEncrypt = 1u << 14;
constexpr uint32_t kEntryValid = 1u << 30;       // receive entry flags
constexpr uint32_t kEntryDecrypt = 1u << 4;
constexpr uint32_t kEntryModeShift = 2;
constexpr uint32_t kRxChecked = 1u << 17;  // advanced write-back dword 2
constexpr uint32_t kRxFailed = 1u << 27;
constexpr uint32_t kRxUnknown = 1u << 28;
constexpr uint32_t kRxAh = 1u << 12;  // advanced write-back dword 0
constexpr uint32_t kRxEsp = 1u << 13;

// Unpacks each word low byte first, whatever the host's byte order: 0x04030201 becomes 01 02 03
// 04.
std::array<uint8_t, 16> wordBytes(const std::array<uint32_t, 4>& words) {
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
    }
    return bytes;
}

// Modes 1 and 2 both mean ESP with authentication only. Flags 0x1C hold mode 3 and the separate
// decrypt bit, since (0x1C >> 2) & 3 is 3.
wire::IpSecProtocol protocolOfMode(uint32_t flags) {
    switch ((flags >> kEntryModeShift) & 3) {
        case 0: return wire::IpSecProtocol::Ah;
        case 3: return wire::IpSecProtocol::EspEncrypt;
        default: return wire::IpSecProtocol::EspAuthenticate;
    }
}

}  // namespace

// The first valid match in table order wins. Only the last dword of the entry's address is
// compared. The result points into the table, so it must not be kept across a change of it.
const SecurityEngine::RxEntry* SecurityEngine::findRxEntry(uint32_t spi, uint32_t destination) const {
    for (const RxEntry& e : rxTable_) {
        if ((e.flags & kEntryValid) != 0 && e.spi == spi && e.address[3] == destination) {
            return &e;
        }
    }
    return nullptr;
}

// The protocol is a parameter because the two directions learn it differently: transmit from the
// context descriptor, receive from the entry's mode bits.
wire::IpSecAssociation SecurityEngine::association(const RxEntry& e, wire::IpSecProtocol protocol) {
    wire::IpSecAssociation sa;
    sa.key = wordBytes(e.key);
    sa.salt = {(uint8_t)e.salt, (uint8_t)(e.salt >> 8), (uint8_t)(e.salt >> 16), (uint8_t)(e.salt >> 24)};
    sa.protocol = protocol;
    return sa;
}

void SecurityEngine::transmitIpSec(std::vector<uint8_t>& data, uint32_t options, const uint32_t context[4]) {
    if (macType_ != 64 || (options & kDataIpSec) == 0 || (read_(kRegIpSecControl) & kEngineTransmit) == 0) {
        return;
    }
    // The slot gives only the SPI and destination; the key and salt come from the receive entry
    // that matches them. Without a slot or such an entry the frame goes out unchanged.
    const auto slot = txSlots_.find(context[1] & 0xFF);
    if (slot == txSlots_.end()) {
        return;
    }
    const RxEntry* e = findRxEntry(slot->second[4], slot->second[3]);
    if (e == nullptr) {
        return;
    }
    // The encrypt bit counts only beside the ESP bit: 0x6000 selects encryption, 0x2000
    // authentication alone, and 0x4000 still AH.
    const wire::IpSecProtocol protocol = (context[2] & kContextEsp) == 0 ? wire::IpSecProtocol::Ah
                                         : (context[2] & kContextEncrypt) != 0
                                             ? wire::IpSecProtocol::EspEncrypt
                                             : wire::IpSecProtocol::EspAuthenticate;
    wire::IpSecAssociation sa = association(*e, protocol);
    if (knob_(wire::kKnobIpSecWrongKey)) {
        // The association is a copy, so flipping a key bit here spoils this frame without touching
        // the table entry that receive uses.
        sa.key[0] ^= 0x01;
    }
    (void)wire::protectIpSec(data, sa);
}

SecurityEngine::Received SecurityEngine::receiveIpSec(std::vector<uint8_t>& data) {
    Received r;
    wire::IpSecHeader h;
    if (macType_ != 64 || (read_(kRegIpSecControl) & kEngineReceive) == 0 || !wire::findIpSecHeader(data, &h)) {
        return r;
    }
    r.dword0Bits = h.esp ? kRxEsp : kRxAh;
    const RxEntry* e = findRxEntry(h.spi, h.destination);
    if (e == nullptr) {
        r.statusBits = kRxChecked | kRxUnknown;
        return r;
    }
    // The check works on a copy, so the frame keeps its received bytes when the check fails or the
    // entry does not ask for decryption.
    std::vector<uint8_t> opened = data;
    const bool good = wire::checkIpSec(opened, association(*e, protocolOfMode(e->flags)));
    if (good && (e->flags & kEntryDecrypt) != 0) {
        data = std::move(opened);
    }
    r.statusBits = kRxChecked | (good ? 0 : kRxFailed);
    return r;
}

}  // namespace hostsim::vosk
