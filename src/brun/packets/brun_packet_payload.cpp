// The payload patterns behind a test frame's headers, the random frame size, the packet dump
// and the dotted IPv4 address reader.
#include <cstdlib>
#include <cstring>

#include "brun_packet_internal.h"
#include "kor_debug.h"

namespace {

// Patterns 1 and 2: a walk over the node's random table with a random start and step; the
// step is drawn again after every 250 bytes (and after the last byte when the length is a
// multiple of 250).
void _RandomTableWalk(const BRUN_ADAPTER_NODE* node, uint8_t* buffer, uint32_t length) {
    constexpr uint32_t kBytesPerStep = 250;
    const uint8_t* table = node->RandomTable;
    uint32_t c = _BrunPacketRandom() & 0xFF;
    uint32_t step = _BrunPacketRandom() & 0xFF;
    step = step == 0 ? 1 : step;
    for (uint32_t i = 0; i < length;) {
        const uint32_t end = length - i < kBytesPerStep ? length : i + kBytesPerStep;
        for (; i < end; i++) {
            if (c > 250) {
                c -= 251;
                if (c > 250) {
                    c -= 251;
                }
            }
            buffer[i] = table[c];
            c += step;
        }
        if (i % kBytesPerStep == 0) {
            step = _BrunPacketRandom() & 0xFF;
            step = step == 0 ? 1 : step;
        }
    }
}

}  // namespace

uint32_t _BrunFillPacketPayload(BRUN_ADAPTER_NODE* node, uint32_t pattern, uint8_t* buffer, uint32_t length,
                                const uint8_t* source, uint32_t sourceLength) {
    if (buffer == nullptr) {
        return 0;
    }
    switch (pattern) {
    case 0:
        for (uint32_t i = 0; i < length; i++) {
            buffer[i] = (uint8_t)i;
        }
        return length;
    case 1:
    case 2:
        if (node != nullptr) {
            _RandomTableWalk(node, buffer, length);
        } else {
            for (uint32_t i = 0; i < length; i++) {
                buffer[i] = (uint8_t)_BrunPacketRandom();
            }
        }
        return length;
    case 3:
        if (source == nullptr || sourceLength == 0) {
            return 0;
        }
        for (uint32_t i = 0; i < length; i += sourceLength) {
            uint32_t n = length - i < sourceLength ? length - i : sourceLength;
            memcpy(buffer + i, source, n);
        }
        return length;
    case 5: memset(buffer, 0xFF, length); return length;
    case 6: memset(buffer, 0xAA, length); return length;
    case 7: memset(buffer, 0x5A, length); return length;
    case 8: {
        static const uint8_t cycle[5] = {0x0A, 0x0C, 0x0E, 0x05, 0x03};
        for (uint32_t i = 0; i < length; i++) {
            buffer[i] = cycle[i % 5];
        }
        return length;
    }
    case 9:
        for (uint32_t i = 0; i < length; i++) {
            buffer[i] = (i % 2) == 0 ? (uint8_t)length : (uint8_t)(length >> 8);
        }
        return length;
    case 10: {
        static const uint8_t cycle[3] = {0x00, 0x08, 0x80};
        for (uint32_t i = 0; i < length; i++) {
            buffer[i] = cycle[i % 3];
        }
        return length;
    }
    case 11: memset(buffer, 0x55, length); return length;
    case 14: {
        uint32_t head = length < 6 ? length : 6;
        memset(buffer, 0xFF, head);
        if (node == nullptr) {
            return head;
        }
        for (uint32_t i = head; i < length; i++) {
            buffer[i] = node->MacAddress[i % 6];
        }
        return length;
    }
    default: memset(buffer, 0, length); return length;
    }
}

uint16_t _BrunGetRandomPacketSize(const BRUN_PACKET_PARAMETERS* params) {
    if (params == nullptr) {
        return 0;
    }
    const uint16_t minimum = (uint16_t)params->MinRandomPacketSize;
    const uint16_t maximum = (uint16_t)params->MaxRandomPacketSize;
    if (maximum <= minimum) {
        return minimum;
    }
    const uint32_t span = (uint32_t)(maximum - minimum) + 1;
    const uint32_t r = _BrunPacketRandom() & 0x7FFFFFFF;
    // A value in [0, span) above the minimum.
    uint32_t size = minimum + (uint32_t)((float)r * (float)span * (1.0f / 2147483648.0f));
    if (size < minimum) {
        size = minimum;
    }
    if (size > maximum) {
        size = maximum;
    }
    return (uint16_t)size;
}

void BrunPrintPacket(const uint8_t* frame, uint32_t length) {
    if (frame == nullptr) {
        return;
    }
    (void)KorDebugPrint(BRUN_DEBUG_PACKET, "\nPacketLength = %d\n", (int)length);
    for (uint32_t i = 0; i < length; i++) {
        if (i != 0 && i % 16 == 0) {
            (void)KorDebugPrint(BRUN_DEBUG_PACKET, "\n");
        }
        (void)KorDebugPrint(BRUN_DEBUG_PACKET, "%02X ", frame[i]);
    }
}

uint32_t _BrunReadHexBytes(FILE* file, uint8_t* buffer, uint32_t count) {
    if (file == nullptr || buffer == nullptr || count == 0) {
        return 0;
    }
    uint32_t done = 0;
    bool high = true;
    uint8_t value = 0;
    for (uint64_t read = 0; read < 10ull * count && done < count; read++) {
        int c = fgetc(file);
        if (c == EOF) {
            rewind(file);
            c = fgetc(file);
            if (c == EOF) {
                break;
            }
        }
        if (c == ';') {
            break;
        }
        int nibble = (c >= '0' && c <= '9')   ? c - '0'
                     : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                     : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                              : -1;
        if (nibble < 0) {
            continue;
        }
        if (high) {
            value = (uint8_t)(nibble << 4);
        } else {
            buffer[done++] = (uint8_t)(value | nibble);
        }
        high = !high;
    }
    return done;
}

uint32_t _BrunParseIpv4Address(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    uint32_t address = 0;
    const char* p = text;
    for (uint32_t part = 0; part < 4 && *p != 0; part++) {
        char* end = nullptr;
        unsigned long value = strtoul(p, &end, 10);
        if (value > 255) {
            return 0;
        }
        address |= (uint32_t)value << (24 - 8 * part);
        if (end == nullptr || *end != '.') {
            break;
        }
        p = end + 1;
    }
    return address;
}
