// The two reflected CRC-32 variants of the builder: the IEEE 802.3 CRC-32 (Ethernet and FC
// frame check, the diagnostic frame's data CRC) and the CRC-32C (SCTP checksum), and the pair
// of functions that store and verify the diagnostic frame's data CRC.
#include <array>

#include "brun_packet_internal.h"

namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320;   // 0x04C11DB7 reflected
constexpr uint32_t CRC32C_POLYNOMIAL = 0x82F63B78;  // 0x1EDC6F41 reflected

constexpr std::array<uint32_t, 256> _MakeTable(uint32_t polynomial) {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? (c >> 1) ^ polynomial : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CRC32_TABLE = _MakeTable(CRC32_POLYNOMIAL);
constexpr std::array<uint32_t, 256> CRC32C_TABLE = _MakeTable(CRC32C_POLYNOMIAL);

}  // namespace

uint32_t _BrunCrc32Update(const uint32_t* table, uint32_t crc, const uint8_t* buffer, uint32_t length) {
    if (table == nullptr || buffer == nullptr) {
        return crc;
    }
    for (uint32_t i = 0; i < length; i++) {
        crc = table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint32_t _BrunCalculateCrc32(const uint8_t* buffer, uint32_t length) {
    return ~_BrunCrc32Update(CRC32_TABLE.data(), 0xFFFFFFFF, buffer, length);
}

uint32_t _BrunCalculateCrc32c(const uint8_t* buffer, uint32_t length) {
    return __builtin_bswap32(~_BrunCrc32Update(CRC32C_TABLE.data(), 0xFFFFFFFF, buffer, length));
}

uint32_t _BrunStorePacketDataCrc(uint8_t* frame, uint32_t length) {
    if (frame == nullptr || length < BRUN_PACKET_DATA_CRC_OFFSET + 4) {
        return 0;
    }
    BrunSetBe32(frame + BRUN_PACKET_DATA_CRC_OFFSET, 0);
    uint32_t crc = _BrunCalculateCrc32(frame, length);
    BrunSetBe32(frame + BRUN_PACKET_DATA_CRC_OFFSET, crc);
    return crc;
}

bool _BrunVerifyPacketDataCrc(const uint8_t* frame, uint32_t length) {
    if (frame == nullptr || length < BRUN_PACKET_DATA_CRC_OFFSET + 4) {
        return false;
    }
    static const uint8_t zero[4] = {0, 0, 0, 0};
    uint32_t crc = _BrunCrc32Update(CRC32_TABLE.data(), 0xFFFFFFFF, frame, BRUN_PACKET_DATA_CRC_OFFSET);
    crc = _BrunCrc32Update(CRC32_TABLE.data(), crc, zero, 4);
    crc = _BrunCrc32Update(CRC32_TABLE.data(), crc, frame + BRUN_PACKET_DATA_CRC_OFFSET + 4,
                           length - BRUN_PACKET_DATA_CRC_OFFSET - 4);
    return ~crc == BrunGetBe32(frame + BRUN_PACKET_DATA_CRC_OFFSET);
}
