// The packet types the read-back and dissector tests build, with what a parser of the received
// frame must find: the chain of header kinds and the header length (of the outer frame, and of
// the inner frame for a tunnel).
#pragma once

#include <cstdint>
#include <vector>

#include "packet_test_node.h"

namespace packet_test {

constexpr uint64_t Chain(std::initializer_list<uint32_t> kinds) {
    uint64_t c = 0;
    for (uint32_t k : kinds) {
        c = (c << 8) | k;
    }
    return c;
}

struct TypeCase {
    uint32_t type;
    uint32_t size;
    uint64_t chain;         // of the (outer) frame
    uint32_t headerLength;  // of the (outer) frame; 0 = up to the end of the frame (SCTP)
    uint32_t innerOffset;   // 0 = no tunnel
    uint64_t innerChain;
    uint32_t innerHeaderLength;  // 0 = up to the end of the frame
    bool dissect;                // decoded by the dissector test too
};

inline const std::vector<TypeCase>& TypeCases() {
    static const std::vector<TypeCase> cases = {
        {3, 100, Chain({3}), 14, 0, 0, 0, true},
        {4, 100, Chain({4}), 22, 0, 0, 0, true},
        {5, 200, Chain({3, 32, 36}), 74, 0, 0, 0, true},
        {6, 200, Chain({3, 31, 36}), 54, 0, 0, 0, true},
        {6, 1514, Chain({3, 31, 36}), 54, 0, 0, 0, true},
        {7, 200, Chain({4, 31, 36}), 62, 0, 0, 0, true},
        {8, 200, Chain({3, 31, 37}), 42, 0, 0, 0, true},
        {9, 200, Chain({4, 31, 37}), 50, 0, 0, 0, true},
        {12, 200, Chain({3, 31, 38}), 0, 0, 0, 0, true},
        {38, 90, Chain({3, 31, 38}), 0, 0, 0, 0, true},
        {13, 300, Chain({25, 31}), 38, 46, Chain({25, 31, 36}), 58, true},
        {14, 300, Chain({25, 31}), 38, 46, Chain({25, 31, 37}), 46, true},
        {15, 300, Chain({25, 31}), 38, 46, Chain({25, 31, 38}), 0, true},
        {16, 300, Chain({25, 31, 37}), 46, 54, Chain({25, 31, 36}), 58, true},
        {17, 300, Chain({25, 31, 37}), 46, 54, Chain({25, 31, 37}), 46, true},
        {18, 300, Chain({25, 31, 37}), 46, 54, Chain({25, 31, 38}), 0, true},
        {20, 200, Chain({3, 31, 36}), 70, 0, 0, 0, false},
        {24, 200, Chain({3, 32, 37}), 62, 0, 0, 0, true},
        {25, 80, Chain({25}), 18, 0, 0, 0, true},
        {26, 80, Chain({26}), 26, 0, 0, 0, true},
        {27, 80, Chain({27}), 48, 0, 0, 0, true},
        {29, 80, Chain({1}), 14, 0, 0, 0, true},
        {31, 80, Chain({3, 31}), 34, 0, 0, 0, true},
        {32, 80, Chain({3, 32}), 54, 0, 0, 0, true},
        {36, 80, Chain({3, 31, 36}), 54, 0, 0, 0, true},
        {37, 80, Chain({3, 31, 37}), 42, 0, 0, 0, true},
        {39, 200, Chain({3, 31, 37, 39}), 94, 0, 0, 0, true},
        {40, 200, Chain({3, 31, 37, 40}), 74, 0, 0, 0, true},
        {33, 200, Chain({3, 31, 36}), 90, 0, 0, 0, true},  // AH under the node's (zero) association
        {2, 120, Chain({2}), 48, 0, 0, 0, true},
        {1, 120, Chain({1}), 14, 0, 0, 0, true},
    };
    return cases;
}

}  // namespace packet_test
