// Header positions of a frame (vexa_frame_headers.h).
#include "model/vexa/vexa_frame_headers.h"

namespace hostsim::vexa {

std::map<uint8_t, size_t> frameHeaderStarts(const uint8_t* frame, size_t size) {
    std::map<uint8_t, size_t> starts = {{1, 0}};
    size_t at = 12;
    if (at + 4 <= size && (frame[at] << 8 | frame[at + 1]) == 0x8100) {
        starts[17] = at;
    }
    while (at + 4 <= size && (frame[at] << 8 | frame[at + 1]) == 0x8100) {
        at += 4;  // VLAN tags
    }
    starts[9] = at;
    const uint16_t type = at + 2 <= size ? (uint16_t)(frame[at] << 8 | frame[at + 1]) : 0;
    const size_t l3 = at + 2;
    uint8_t l4Protocol = 0;
    size_t l4 = 0;
    if (type == 0x0800 && l3 + 20 <= size) {
        starts[32] = l3;
        l4Protocol = frame[l3 + 9];
        l4 = l3 + 4u * (frame[l3] & 0x0F);
    } else if (type == 0x86DD && l3 + 40 <= size) {
        starts[40] = l3;
        l4Protocol = frame[l3 + 6];
        l4 = l3 + 40;
    } else if (type == 0x0806) {
        starts[118] = l3;
    }
    switch (l4Protocol) {
    case 6: starts[49] = l4; break;
    case 17: starts[53] = l4; break;
    case 132: starts[96] = l4; break;
    case 1: starts[98] = l4; break;
    case 58: starts[100] = l4; break;
    default: break;
    }
    return starts;
}

}  // namespace hostsim::vexa
