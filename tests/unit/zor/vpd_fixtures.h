// PCI VPD bytes for the tests and fuzz seeds, written field by field from the resource format
// (independently of the library's writer): an identifier string, a VPD-R with its keyword
// fields and the RV checksum, an optional VPD-W, the end tag; and their words.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vpdtest {

using Bytes = std::vector<uint8_t>;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct VpdLayout {
    std::string Id = "Ethernet Adapter";
    Fields ReadOnly = {{"PN", "K91258-000"}, {"SN", "A1B2C3D4E5F6"}};
    bool HasVpdr = true;
    uint8_t RvLength = 1;  // the checksum byte and RvLength - 1 reserved bytes
    bool HasVpdw = false;
    Fields ReadWrite = {};
};

inline void PutField(Bytes& b, const std::string& keyword, const std::string& value) {
    b.push_back((uint8_t)keyword[0]);
    b.push_back((uint8_t)keyword[1]);
    b.push_back((uint8_t)value.size());
    b.insert(b.end(), value.begin(), value.end());
}

inline void PutResource(Bytes& b, uint8_t tag, const Bytes& body) {
    b.push_back(tag);
    b.push_back((uint8_t)(body.size() & 0xFF));
    b.push_back((uint8_t)(body.size() >> 8));
    b.insert(b.end(), body.begin(), body.end());
}

inline uint8_t SumBytes(const Bytes& b, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count && i < b.size(); ++i)
        sum = (uint8_t)(sum + b[i]);
    return sum;
}

// The VPD's bytes with a right RV checksum.
inline Bytes BuildVpd(const VpdLayout& layout = {}) {
    Bytes b;
    PutResource(b, 0x82, Bytes(layout.Id.begin(), layout.Id.end()));
    if (layout.HasVpdr) {
        Bytes body;
        for (const auto& [k, v] : layout.ReadOnly)
            PutField(body, k, v);
        body.push_back('R');
        body.push_back('V');
        body.push_back(layout.RvLength);
        const size_t checksumAt = b.size() + 3 + body.size();
        body.insert(body.end(), layout.RvLength, 0);
        PutResource(b, 0x90, body);
        b[checksumAt] = (uint8_t)(0x100 - SumBytes(b, checksumAt));
    }
    if (layout.HasVpdw) {
        Bytes body;
        for (const auto& [k, v] : layout.ReadWrite)
            PutField(body, k, v);
        PutResource(b, 0x91, body);
    }
    b.push_back(0x78);
    return b;
}

// The bytes as NVM words, low byte first (or high byte first), padded to `count` words.
inline std::vector<uint16_t> ToWords(const Bytes& b, size_t count = 0, bool highFirst = false) {
    std::vector<uint16_t> w(count != 0 ? count : (b.size() + 1) / 2, 0);
    for (size_t i = 0; i < b.size() && i / 2 < w.size(); ++i) {
        const bool high = (i % 2 == 0) == highFirst;
        w[i / 2] |= (uint16_t)(high ? b[i] << 8 : b[i]);
    }
    return w;
}

inline Bytes FromWords(const uint16_t* w, size_t count) {
    Bytes b(count * 2);
    for (size_t i = 0; i < count; ++i) {
        b[2 * i] = (uint8_t)w[i];
        b[2 * i + 1] = (uint8_t)(w[i] >> 8);
    }
    return b;
}

}  // namespace vpdtest
