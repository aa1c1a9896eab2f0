/*
 * Walks an NVM module held in shadow-RAM words and hands the register values in it to a callback,
 * and builds factory modules in the same word format. Both sides share the size table and the
 * shifts, so a change of layout on one has to be matched on the other. The walk keeps a single
 * cursor: it passes the header first, and the entry's type then decides how much further it moves.
 */
#include "model/selk/selk_autoload.h"

namespace hostsim::selk {

namespace {

constexpr uint32_t kSizes[4] = {4, 32, 128, 0};
constexpr uint32_t kHeaderWords = 3;
constexpr uint16_t kTypeMask = 0xF;
constexpr uint32_t kCountShift = 5;
constexpr uint32_t kStrideShift = 3;
constexpr uint32_t kSizeMask = 3;
// The factory's skipped entry: type 3, one record of size index 0 (2 * 4 words).
constexpr uint16_t kFactorySkippedAttributes = 1u << kCountShift;
constexpr uint32_t kFactoryValueSeed = 0x5EED0000;

// The loader's shift by 4 undoes this packing: register 0xB4000 with type 1 is 0xB40001, stored as
// 0x0001 and then 0x00B4.
void putHeader(std::vector<uint16_t>& w, uint32_t reg, uint16_t type, uint16_t attributes) {
    const uint32_t address = reg << 4 | type;
    w.push_back((uint16_t)address);
    w.push_back((uint16_t)(address >> 16));
    w.push_back(attributes);
}

}  // namespace

void loadAutoloadModule(const uint16_t* shadowRam, uint32_t words, uint32_t pointerWord, int64_t spoiled,
                        const std::function<void(uint32_t, uint32_t)>& store) {
    if (pointerWord >= words) {
        return;
    }
    const uint32_t start = shadowRam[pointerWord];
    if (start >= words) {
        return;  // no module
    }
    const uint32_t end = start + shadowRam[start];
    int64_t loaded = 0;
    // The count runs over the whole module, not per entry; zero or less inverts nothing.
    auto load = [&](uint32_t reg, uint32_t value) { store(reg, loaded++ < spoiled ? ~value : value); };
    uint32_t at = start + 1;
    // `end` comes from the module's own length word and can lie past the shadow RAM, so the header
    // is checked against `words` as well.
    while (at < end && at + kHeaderWords <= words) {
        const uint16_t low = shadowRam[at];
        const uint16_t attributes = shadowRam[at + 2];
        const uint32_t reg = ((uint32_t)shadowRam[at + 1] << 16 | low) >> 4;
        const uint32_t count = attributes >> kCountShift;
        at += kHeaderWords;
        switch (low & kTypeMask) {
        case 1:
            if (at >= words) {
                return;
            }
            load(reg, (uint32_t)shadowRam[at] << 16 | attributes);
            at += 1;
            break;
        case 2: {
            const uint32_t stride = kSizes[(attributes >> kStrideShift) & kSizeMask];
            for (uint32_t k = 0; k < count; ++k, at += 2) {
                if (at + 2 > words) {
                    return;
                }
                load(reg + k * stride, (uint32_t)shadowRam[at + 1] << 16 | shadowRam[at]);
            }
            break;
        }
        case 3: at += count * 2 * kSizes[attributes & kSizeMask]; break;
        case 4: at += count * 2 * (kSizes[attributes & kSizeMask] + 2); break;
        default: break;
        }
    }
}

std::vector<uint16_t> factoryAutoloadModule(uint32_t registers) {
    std::vector<uint16_t> w = {0};  // the length, set at the end
    // Registers 0xB4000 start at value 0x5EED00B4. The value counts on from the singles into the
    // block, so a register loaded from the wrong entry shows.
    uint32_t value = kFactoryValueSeed | (registers >> 12);
    for (uint32_t i = 0; i < kFactoryAutoloadSingles; ++i, ++value) {
        putHeader(w, registers + 4 * i, 1, (uint16_t)value);
        w.push_back((uint16_t)(value >> 16));
    }
    putHeader(w, registers, 3, kFactorySkippedAttributes);
    w.insert(w.end(), 2 * kSizes[0], 0xFFFF);  // never loaded
    const uint32_t base = registers + 4 * kFactoryAutoloadSingles;
    putHeader(w, base, 2, (uint16_t)(kFactoryAutoloadBlockValues << kCountShift));  // stride 4
    for (uint32_t k = 0; k < kFactoryAutoloadBlockValues; ++k, ++value) {
        w.push_back((uint16_t)value);
        w.push_back((uint16_t)(value >> 16));
    }
    // The length counts its own word: 1 + 4 * 4 + 11 + 67 = 95, so start + length is the first
    // word after the module.
    w[0] = (uint16_t)w.size();
    return w;
}

}  // namespace hostsim::selk
