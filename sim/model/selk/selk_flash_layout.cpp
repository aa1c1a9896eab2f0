// The factory NVM of the simulated 40-gigabit adapter: module table, placement, shadow RAM.
#include "model/selk/selk_flash_layout.h"

#include <algorithm>
#include <cstring>

#include "model/selk/selk_autoload.h"

namespace hostsim::selk {

namespace {

// place() starts its cursor here, and imageLength() takes it as the smallest end, so in a layout
// that is not flat no module lands on a basic bank.
constexpr uint32_t kFirstModuleOffset = 0x20000;  // behind the two basic banks
// MAC type 0x50001 keeps its third free area at sector 0x3B4 (pointer 0x83B4).
constexpr uint32_t kFpa32Offset50001 = 0x3B4000;
// Size of module 14, and also the room kept right behind it for a second copy: two of them end at
// 0x3F2000.
constexpr uint32_t kFlatNvmSize = 0x1F9000;
constexpr uint32_t kFlatOptionRomSize = 0x96000;
constexpr uint32_t kImageRounding = 0x10000;
// Bytes of a module's pattern written by the factory (the rest of the module is erased).
constexpr uint32_t kPatternBytes = 4096;
// What each MAC kind adds to the adapter's base address (PF 0's LAN address).
constexpr uint32_t kSanMacOffset = 0x40;
constexpr uint32_t kBmcMacOffset = 0x80;
constexpr uint32_t kSerialMacOffset = 0xC0;
constexpr uint32_t k40gMacOffset = 0xD0;
// Where the blocks of the areas lie (word offsets).
constexpr uint32_t kPfAllocationDistance = 0x20;
constexpr uint32_t kPfAllocationWords = 16;
constexpr uint32_t kBmcTableStart = 0x40;  // from the PF area
constexpr uint32_t kLanTableStart = 0x80;
constexpr uint32_t kBmcWordsPerEntry = 3;
constexpr uint32_t kLanWordsPerEntry = 4;
constexpr uint32_t kSanWordsPerEntry = 3;
constexpr uint32_t kSerialAt = 0x00;  // from kFactoryMacArea
constexpr uint32_t kPortAAt = 0x10;
constexpr uint32_t kPortBAt = 0x20;
constexpr uint32_t kPfToPortAt = 0x30;
constexpr uint32_t k40gAreasAt = 0x60;
constexpr uint32_t k40gAreaWords = 4;
constexpr uint32_t kProtectedBlockWords = 7;  // the length word each holds

// Linear search through a short list of ids; an empty list gives false.
bool among(uint16_t id, std::initializer_list<uint16_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Spreads a map version word so that versions compare as plain numbers: the low byte stays, the
// top four bits move to bits 20 to 23, and bits 8 to 11 are dropped. The word 0x1034 becomes
// 0x100034, the form of the thresholds in moduleSlots().
uint32_t mapValue(uint16_t word) { return (word & 0xFFu) | ((uint32_t)(word << 8) & 0xF00000u); }

// The security revision a signed module of the image carries in its header.
uint32_t moduleSrev(const FactorySpec& spec, uint8_t id) {
    // Modules 21 and 7 can each have a revision of their own in the spec; when it is unset they
    // fall back to the common one like the rest. The module header and the minimum-revision words
    // of the shadow RAM both take their value from here, which keeps the two in step.
    if (id == 21 && spec.empSrev) {
        return *spec.empSrev;
    }
    return id == 7 && spec.oromSrev ? *spec.oromSrev : spec.srev;
}

// Stores low byte first whatever the host's byte order. There is no bounds check: the caller must
// have sized the buffer to hold at + 2 bytes.
void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, (uint16_t)v);
    put16(b, at + 2, (uint16_t)(v >> 16));
}

// Word w of an address, with the earlier byte in the low half: an address starting 02:1B has
// 0x1B02 as word 0. w must be 0 to 2.
uint16_t macWord(const std::array<uint8_t, 6>& mac, uint32_t w) { return (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8); }

void putMac(std::vector<uint16_t>& w, uint32_t at, const std::array<uint8_t, 6>& mac) {
    for (uint32_t i = 0; i < 3; ++i) {
        w[at + i] = macWord(mac, i);
    }
}

// A slot with its place on the chip, both in bytes. The size is kept apart from the slot's own
// because free areas and the flat modules carry 0 there and get theirs from slotSize().
struct Placed {
    ModuleSlot slot;
    uint32_t offset;
    uint32_t size;
};

// A slot without a size word has a fixed size. One with a size word is a flat module, with its
// size set here, or a free area, measured by the modules that name it. Module 7 reaches the switch
// only in the flat layout, as it has no size word otherwise.
uint32_t slotSize(const ModuleSlot& s, const FactorySpec& spec) {
    if (s.sizeWord == 0) {
        return s.size;
    }
    switch (s.id) {
    case 14: return kFlatNvmSize;
    case 7: return kFlatOptionRomSize;
    default: break;
    }
    // Free areas are as large as the largest module staged in them.
    uint32_t largest = kFlashSector;
    // A module belongs to the area whose pointer word it names in fpaWord. The area at 0x40 on MAC
    // type 0x50003 thus gets 0x138000 bytes, while the area at 0x42, which no module names, stays
    // one sector long.
    for (const ModuleSlot& m : moduleSlots(spec)) {
        if (m.fpaWord == s.pointerWord && m.sizeWord == 0) {
            largest = std::max(largest, m.size);
        }
    }
    return largest;
}

// Where the factory puts each module and free area (those that do not fit the chip are left out).
std::vector<Placed> place(const FactorySpec& spec) {
    std::vector<Placed> out;
    const std::vector<ModuleSlot> slots = moduleSlots(spec);
    // Returns a pointer into `slots`, which must therefore stay unchanged while the modules are
    // placed. With several slots of one id the first wins.
    auto find = [&](uint8_t id) -> const ModuleSlot* {
        for (const ModuleSlot& s : slots) {
            if (s.id == id) {
                return &s;
            }
        }
        return nullptr;
    };
    // The cursor is the highest end placed so far. Modules go on the chip in the order of the
    // add() calls, so changing that order moves the later ones and changes the pointers in the
    // shadow RAM.
    uint32_t cursor = kFirstModuleOffset;
    const uint32_t reserved = manufacturingOffset(spec);
    const uint32_t reservedEnd = reserved + kManufacturingSectors * kFlashSector;
    auto add = [&](uint8_t id, uint32_t at) {
        const ModuleSlot* s = find(id);
        // An id that this adapter's slot list lacks is skipped, which lets one placement order
        // serve the different MAC types.
        if (s == nullptr || s->pointerWord == 0) {
            return;
        }
        const uint32_t size = slotSize(*s, spec);
        // Two ranges overlap when each starts before the other ends. A module that would touch the
        // reserved sectors moves behind them as a whole, and the gap left in front is not used by
        // later modules because the cursor passes it.
        if (at < reservedEnd && at + size > reserved) {
            at = reservedEnd;  // the manufacturing data stays where the factory put it
        }
        // The sum is taken in 64 bits so that it cannot wrap. A module that does not fit leaves
        // the cursor alone, so a smaller one later in the order may still find room.
        if ((uint64_t)at + size > spec.flashSize) {
            return;
        }
        out.push_back({*s, at, size});
        cursor = std::max(cursor, at + size);
    };
    // The flat layout has just two modules. Module 14 starts at offset 0, so the basic banks lie
    // inside it.
    if (spec.flat) {
        add(14, 0);
        add(7, kMinImageSize);  // behind the flat module, its second copy's room and the manufacturing data
        return out;
    }
    // Small modules and their free area, then the large ones and theirs.
    for (uint8_t id : {1, 2, 3, 5, 6, 10, 11, 16, 17, 18, 19}) {
        add(id, cursor);
    }
    add(31, cursor);
    for (uint8_t id : {21, 8, 7, 30, 12}) {
        add(id, cursor);
    }
    // The fixed sector is only a lower limit: when the modules before it already reach past
    // 0x3B4000, the area follows them instead of overlapping them.
    add(32, spec.macType == 0x50001 ? std::max(cursor, kFpa32Offset50001) : cursor);
    for (uint8_t id : {33, 20, 35, 34, 9}) {
        add(id, cursor);
    }
    return out;
}

// The image ends at the last placed byte, rounded up to 64 KiB: an end of 0x3F2000 gives 0x400000.
// It grows to kMinImageSize if the chip has that much, and the last min() is needed because
// rounding can pass the end of a smaller chip.
uint32_t imageLength(const FactorySpec& spec, const std::vector<Placed>& placed) {
    uint32_t end = kFirstModuleOffset;
    for (const Placed& p : placed) {
        end = std::max(end, p.offset + p.size);
    }
    // The second copy's room counts although nothing is placed there; buildFactoryImage() writes
    // the transition firmware into it.
    if (spec.flat) {
        end = std::max(end, kFlatNvmSize + kFlatNvmSize);
    }
    end = (end + kImageRounding - 1) / kImageRounding * kImageRounding;
    if (spec.flashSize >= kMinImageSize) {
        end = std::max(end, kMinImageSize);
    }
    return std::min(end, spec.flashSize);
}

// Writes the area as a chain of records: type, number of data words, data. Writing starts one word
// in, because the first word is the area's length and is known only once the last record is down.
// The vector must already reach past the whole area.
void fillPfa(std::vector<uint16_t>& w, const FactorySpec& spec, const std::array<uint8_t, 6>& base) {
    uint32_t at = kFactoryPfa + 1;
    auto tlv = [&](uint16_t type, const std::vector<uint16_t>& data) {
        w[at] = type;
        w[at + 1] = (uint16_t)data.size();
        std::copy(data.begin(), data.end(), w.begin() + at + 2);
        at += 2 + (uint32_t)data.size();
    };
    std::vector<uint16_t> features;
    for (const auto& r : kFactoryFeatures) {
        features.push_back(r[0]);
        features.push_back(r[1]);
    }
    tlv(kTlvFeatureConfig, features);
    // Word 0 is a placeholder until all pairs are in; behind it each field is a descriptor word
    // followed by its value.
    std::vector<uint16_t> immediate = {0};
    for (uint32_t port = 0; port < kPortMacs; ++port) {
        const std::array<uint8_t, 6> mac = macPlus(base, port);
        for (uint32_t word = 0; word < 3; ++word) {
            // The high byte of the descriptor is the target word's place, counted down within an
            // address and ten apart from port to port. Port 1 gives 12, 11 and 10 for words 0, 1
            // and 2.
            immediate.push_back((uint16_t)(((10 * port + 2 - word) << 8) | kImmediatePortMacBase));
            immediate.push_back(macWord(mac, word));
        }
    }
    const std::array<uint8_t, 6> serial = macPlus(base, kSerialMacOffset);
    for (uint32_t word = 0; word < 3; ++word) {
        immediate.push_back((uint16_t)(((2 - word) << 8) | kImmediateSerialMacBase));
        immediate.push_back(macWord(serial, word));
    }
    immediate.push_back(kImmediatePxeVersion);
    immediate.push_back(kFactoryPxeVersion);
    immediate.push_back(kImmediateBootAgentCaps);
    immediate.push_back(kFactoryBootAgentCaps);
    immediate[0] = (uint16_t)immediate.size();  // the words that follow it, plus one
    tlv(kTlvImmediateFields, immediate);
    auto macTable = [&](uint32_t offset, uint32_t wordsPerEntry) {
        // The table starts as zeros, so the fourth word of each LAN entry, which the loop does not
        // write, is zero.
        std::vector<uint16_t> data(kMacsPerKind * wordsPerEntry, 0);
        for (uint32_t i = 0; i < kMacsPerKind; ++i) {
            const std::array<uint8_t, 6> mac = macPlus(base, offset + i);
            for (uint32_t word = 0; word < 3; ++word) {
                data[i * wordsPerEntry + word] = macWord(mac, word);
            }
        }
        return data;
    };
    tlv(kTlvPfMacs, macTable(0, kLanWordsPerEntry));
    tlv(kTlvBmcMacs, macTable(kBmcMacOffset, kBmcWordsPerEntry));
    tlv(kTlvSanMacs, macTable(kSanMacOffset, kSanWordsPerEntry));
    w[at] = kTlvEnd;
    // The length counts the area from this word through the end mark, both included. `at` still
    // points at the end mark, hence the plus one.
    w[kFactoryPfa] = (uint16_t)(at + 1 - kFactoryPfa);
    (void)spec;
}

// The attributed blocks and plain pairs behind the auto-generated area (port settings, the
// subsystem ids of the PFs, a serial number).
void fillAttributedBlocks(std::vector<uint16_t>& w, const FactorySpec& spec) {
    uint32_t at = kFactorySettingsBlocks;
    // Writes a three-word header, then the data, and points the pair at the data and not at the
    // header. Unit code 0 means two words an entry, any other code four. Sixteen entries of code 0
    // give the header word 0x200 and 32 data words, and the next block starts 36 words after this
    // one, with one word left between them.
    auto block = [&](uint32_t pair, uint32_t entries, uint16_t unitCode, auto value) {
        const uint32_t unit = unitCode == 0 ? 2 : 4;
        w[at] = 0;
        w[at + 1] = 0;
        w[at + 2] = (uint16_t)(entries << 5 | unitCode);
        const uint32_t data = at + 3;
        for (uint32_t i = 0; i < entries * unit; ++i) {
            w[data + i] = value(i);
        }
        w[kFactoryAutoGen + pair] = (uint16_t)data;
        w[kFactoryAutoGen + pair + 1] = 0;
        at = data + entries * unit + 1;
    };
    // The inner lambda copies `base`, so it stays valid after pattern() has returned.
    auto pattern = [](uint16_t base) { return [base](uint32_t i) { return (uint16_t)(base + i); }; };
    const uint32_t pfs = spec.macType == 0x50001 ? 16 : 4;
    block(kAutoGenPortFlags, kPortMacs, 0, [](uint32_t i) { return (uint16_t)(i % 2 == 0 ? 0x0001 : 0); });
    block(kAutoGenPortLinkConfig, kPortMacs, 0, pattern(0x1B00));
    block(kAutoGenPortPhyConfig, kPortMacs, 1, pattern(0x1D00));
    block(kAutoGenSubsystemVendorIds, 1, 0,
          [&](uint32_t i) { return (uint16_t)(i == 0 ? spec.subsystemVendorId : 0); });
    // One entry of two words for each PF: the id in the even word, zero in the odd one.
    block(kAutoGenSubsystemIds, pfs, 0, [&](uint32_t i) { return (uint16_t)(i % 2 == 0 ? spec.subsystemId : 0); });
    const AutoGenPortPlaces& ports = spec.macType == 0x50001 ? kAutoGenPorts50001 : kAutoGenPorts50003;
    block(ports.ledConfig, kPortMacs, 0, pattern(0x3900));
    block(ports.modes, kPortMacs, 0, [](uint32_t i) { return (uint16_t)(i % 2 == 0 ? 0x0002 : 0x3D00); });
    block(ports.speeds, kPortMacs, 0, [](uint32_t i) { return (uint16_t)(i % 2 == 0 ? 0x0001 : 0x3F00); });
    block(ports.power, kPortMacs, 0, [](uint32_t i) { return (uint16_t)(i % 2 == 0 ? 0x0300 : 0x4100); });
    // These two have no header: the pointer leads straight to two plain words, low half first for
    // the port count.
    for (uint32_t pair : {kAutoGenSerialNumber, ports.portCount}) {
        w[kFactoryAutoGen + pair] = (uint16_t)at;
        w[kFactoryAutoGen + pair + 1] = 0;
        w[at] = (uint16_t)(pair == ports.portCount ? kPortMacs : 0x5E11);
        w[at + 1] = (uint16_t)(pair == ports.portCount ? 0 : 0x0042);
        at += 2;
    }
}

// CRC-8 (polynomial 0x07, no reflection, start 0) of words, each low byte first.
uint8_t moduleCrc(const std::vector<uint8_t>& image, uint32_t firstByte, uint32_t words) {
    // Bytes are taken in image order, which is low byte first for words written by put16(). A
    // single byte 0x01 is shifted up to 0x80 and then folds to 0x07. Zero words give 0.
    uint8_t crc = 0;
    for (uint32_t i = 0; i < 2 * words; ++i) {
        crc ^= image[firstByte + i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (uint8_t)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// The EMP settings modules: module 3 (the EMP global module: its length word, a setting word,
// 16 OUI entries of 12 words), module 5 (six sections behind the pointers at words 3 to 8) and
// module 6 (one section behind word 6), each region followed by its CRC word.
void fillSettingsModule(std::vector<uint8_t>& image, const Placed& p) {
    const uint32_t base = p.offset;
    auto word = [&](uint32_t w, uint16_t v) { put16(image, base + 2 * w, v); };
    // The pointer is relative to the word that holds it, and the length counts its own word. The
    // CRC goes right behind the section and is computed from the image, so the data must be
    // written first.
    auto section = [&](uint32_t pointerAt, uint32_t at, uint16_t length, uint16_t seed) {
        word(pointerAt, (uint16_t)(at - pointerAt));
        word(at, length);
        for (uint32_t i = 1; i < length; ++i) {
            word(at + i, (uint16_t)(seed + i));
        }
        word(at + length, moduleCrc(image, base + 2 * at, length));
    };
    // Clears the byte pattern that fillModule() laid down, so words not set below read as zero.
    // The module must be at least kPatternBytes long; modules 3, 5, 6 have 0x2000.
    std::fill(image.begin() + base, image.begin() + base + kPatternBytes, 0);
    switch (p.slot.id) {
    case 3:
        word(0, kEmpGlobalModuleLength);
        word(1, 0x0301);
        for (uint32_t i = 2; i < kEmpGlobalModuleLength; ++i) {
            word(i, (uint16_t)(0x0300 + i));
        }
        word(kEmpGlobalModuleLength, moduleCrc(image, base, kEmpGlobalModuleLength));
        break;
    case 5: {
        constexpr uint32_t kHeaderWords = 0x40;
        // Each section needs its length plus one CRC word before the next begins: the first takes
        // words 0x48 to 0x54 and the second starts at 0x58. Its pointer in word 3 holds 0x45.
        const uint32_t at[] = {0x48, 0x58, 0x68, 0x78, 0x88, 0xA0};
        const uint16_t length[] = {0x0C, 0x0C, 0x0C, 0x0C, 0x10, 0x0C};
        for (uint32_t k = 0; k < 6; ++k) {
            section(3 + k, at[k], length[k], (uint16_t)(0x0500 + 0x20 * k));
        }
        // The header comes last because its CRC covers the six pointers that the sections have
        // just written into it.
        word(0, kHeaderWords);
        word(kHeaderWords, moduleCrc(image, base, kHeaderWords));
        break;
    }
    case 6:
        word(0, 0x20);
        // The pointer in word 6 holds 0x2A (0x30 less 6), and the section's CRC lands in word
        // 0x40.
        section(6, 0x30, 0x10, 0x0600);
        break;
    default: break;
    }
}

// Module 12: the configuration metadata (a super-feature ahead of the QSFP one, so that a
// reader searches for it).
void fillMetadataModule(std::vector<uint8_t>& image, const Placed& p) {
    auto word = [&](uint32_t w, uint16_t v) { put16(image, p.offset + 2 * w, v); };
    std::fill(image.begin() + p.offset, image.begin() + p.offset + kPatternBytes, 0);
    constexpr uint32_t kModes = std::size(kQsfpModes);
    word(0, 0x0C01);
    word(1, kMetadataSuperFeatures);
    word(2, kMetadataImmediateFields);
    word(4, 2);  // features
    word(kMetadataImmediateFields, 0);
    word(kMetadataSuperFeatures, 2);
    // Records of six words follow the count word: the id in word 0, the number of options in word
    // 3 and where those options start in word 5. Words 1, 2 and 4 stay zero.
    const uint32_t first = kMetadataSuperFeatures + 1;
    // The first feature's single option lies behind all the QSFP ones, three words for each mode,
    // so the two lists do not overlap.
    const uint16_t superFeatures[2][3] = {{0xFFF2, 1, kMetadataOptions + 3 * kModes},
                                          {kQsfpFeatureId, kModes, kMetadataOptions}};
    for (uint32_t i = 0; i < 2; ++i) {
        word(first + 6 * i, superFeatures[i][0]);
        word(first + 6 * i + 3, superFeatures[i][1]);
        word(first + 6 * i + 5, superFeatures[i][2]);
    }
    // Names are packed one behind the other. option() moves this cursor on, so each call depends
    // on the ones before it.
    uint32_t name = kMetadataNames;
    // An option is its value, the offset of its name and a word left zero. The name is a word
    // count, then two characters a word with the first in the low byte: "on" is stored as 1 and
    // 0x6E6F. A name of odd length gets a zero high byte at its end.
    auto option = [&](uint32_t at, uint16_t value, const char* text) {
        word(at, value);
        word(at + 1, (uint16_t)name);
        const uint32_t length = (uint32_t)(strlen(text) + 1) / 2;
        word(name, (uint16_t)length);
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t low = (uint8_t)text[2 * i];
            const uint8_t high = 2 * i + 1 < strlen(text) ? (uint8_t)text[2 * i + 1] : 0;
            word(name + 1 + i, (uint16_t)(high << 8 | low));
        }
        name += 1 + length;
    };
    for (uint32_t j = 0; j < kModes; ++j) {
        option(kMetadataOptions + 3 * j, kQsfpModes[j].value, kQsfpModes[j].name);
    }
    option(kMetadataOptions + 3 * kModes, 0x0001, "on");
}

// Builds one module in layers: byte pattern, settings or metadata over it, then for signed modules
// the header, and the integrity value last. Each later layer overwrites the earlier, so the order
// matters.
void fillModule(std::vector<uint8_t>& image, const Placed& p, const FactorySpec& spec, bool transition) {
    const uint32_t n = std::min(p.size, kPatternBytes);
    for (uint32_t i = 0; i < n; ++i) {
        // The pattern differs by module and repeats every 256 bytes: module 7 starts with 218,
        // module 21 with 140 (652 cut to a byte).
        image[p.offset + i] = (uint8_t)(p.slot.id * 31 + i * 7 + 1);
    }
    if (p.slot.id == 3 || p.slot.id == 5 || p.slot.id == 6) {
        fillSettingsModule(image, p);
    } else if (p.slot.id == 12) {
        fillMetadataModule(image, p);
    }
    if (!p.slot.isSigned) {
        return;
    }
    const bool emp = p.slot.id == 21;
    // The EMP image has its header in front; the other signed modules have it in their last
    // kSignedHeaderSize bytes. empHeaderOffset() states the same rule and must agree with this
    // line.
    const uint32_t header = emp ? p.offset : p.offset + p.size - kSignedHeaderSize;
    std::fill(image.begin() + header, image.begin() + header + kSignedHeaderSize, 0);
    put32(image, header + kHeaderModuleSize, p.size);
    put32(image, header + kHeaderSrev, moduleSrev(spec, p.slot.id));
    put32(image, header + kHeaderLadId, emp ? kEmpLanModuleId : p.slot.id);
    for (uint32_t i = 0; i < kHeaderKeySize; ++i) {
        image[header + kHeaderKey + i] = (uint8_t)(i * 3 + 1);
    }
    // The spec can name another device id for the headers; zero means the adapter's own.
    put16(image, header + kHeaderDeviceId, spec.headerDeviceId != 0 ? spec.headerDeviceId : spec.deviceId);
    if (emp) {
        // The major number goes into the low half, the reverse of the order used by the fw_version
        // knob: 8.30 is stored as 0x001E0008.
        put32(image, p.offset + kEmpFirmwareVersion, (uint32_t)spec.firmwareMinor << 16 | spec.firmwareMajor);
        put16(image, p.offset + kEmpApiMajor, spec.apiMajor);
        put16(image, p.offset + kEmpApiMinor, spec.apiMinor);
        put32(image, p.offset + kEmpTransitionMark, transition ? kTransitionMarkValue : 0);
    }
    if (emp || p.slot.id == 14) {
        // Must stay the last write to the module, since it hashes the contents as they then stand.
        // Only the EMP image and the flat module carry this value.
        put32(image, header + kHeaderIntegrity, empImageIntegrity(image.data() + p.offset, p.size, p.slot.id == 14));
    }
}

}  // namespace

// A flat size must be at least kSignedHeaderSize, because the subtraction is unsigned and would
// wrap.
uint32_t empHeaderOffset(uint32_t size, bool flatModule) { return flatModule ? size - kSignedHeaderSize : 0; }

EmpIntegritySpan empIntegritySpan(uint32_t size, bool flatModule) {
    EmpIntegritySpan span;
    if (size >= kSignedHeaderSize) {
        // The span runs from `from` up to but not including `to`, and leaves out the header, which
        // holds the result itself. A flat module also leaves out both basic banks, so rewriting
        // the shadow RAM does not upset the value. The min() keeps `from` from passing `to` in a
        // short flat module.
        span.from = flatModule ? std::min(size - kSignedHeaderSize, 2 * kShadowRamBytes) : kSignedHeaderSize;
        span.to = flatModule ? size - kSignedHeaderSize : size;
    }
    return span;
}

// The hash is passed in and handed back, so a span can be hashed in pieces: feeding A and then B
// with the carried value equals feeding both at once. The multiplication wraps at 32 bits, and the
// order of the bytes counts.
uint32_t empIntegrityStep(uint32_t hash, const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

uint32_t empImageIntegrity(const uint8_t* module, uint32_t size, bool flatModule) {
    // A module too short for a header has no span to hash and answers 0.
    if (size < kSignedHeaderSize) {
        return 0;
    }
    const EmpIntegritySpan span = empIntegritySpan(size, flatModule);
    return empIntegrityStep(kEmpIntegrityStart, module + span.from, span.to - span.from);
}

// The word returned holds the low half of the minimum and the next word the high half. 0 means the
// module has no minimum.
uint16_t minimumRevisionWord(uint8_t moduleId) {
    for (const MinimumRevisionWord& m : kMinimumRevisionWords) {
        if (m.moduleId == moduleId) {
            return m.lowWord;
        }
    }
    return 0;
}

// The reserved sectors end at kMinImageSize, or at the end of a smaller chip, so their place is
// the same on all chips of at least that size. place() keeps modules off them and the shadow RAM
// points at them; both rely on this one value.
uint32_t manufacturingOffset(const FactorySpec& spec) {
    return std::min(spec.flashSize, kMinImageSize) - kManufacturingSectors * kFlashSector;
}

// Returns the reserved sectors as bytes for the place manufacturingOffset() gives;
// buildFactoryImage() does not call this. The secure section fills the first sector and the
// subsystem ids start the second, with unwritten words left erased.
std::vector<uint8_t> buildManufacturingData(const FactorySpec& spec) {
    std::vector<uint16_t> w(kManufacturingSectors * kFlashSector / 2, 0xFFFF);
    // The spec holds the address of its own PF, so its number is taken off first: with PF 2 at an
    // address ending in 12, the base ends in 10.
    const std::array<uint8_t, 6> base = macPlus(spec.mac, -(int64_t)spec.pf);
    w[0] = (uint16_t)(kSecureMngMacs + 3 * kSecureMngMacCount);
    w[kSecureHeader] = kSecureHeaderAll;
    w[kSecureEtrack] = (uint16_t)spec.etrack;
    w[kSecureEtrack + 1] = (uint16_t)(spec.etrack >> 16);
    const size_t chars = strlen(kFactoryPartNumber);
    // A text shorter than the field is padded with zeros and a longer one is cut. The first
    // character of each pair goes into the high byte.
    for (uint32_t i = 0; i < kSecurePbaWords; ++i) {
        const uint8_t high = 2 * i < chars ? (uint8_t)kFactoryPartNumber[2 * i] : 0;
        const uint8_t low = 2 * i + 1 < chars ? (uint8_t)kFactoryPartNumber[2 * i + 1] : 0;
        w[kSecurePba + i] = (uint16_t)(high << 8 | low);
    }
    // Two counts in one word: management addresses in the high byte, port addresses in the low
    // byte. The tables below must hold as many entries.
    w[kSecureCount] = (uint16_t)(kSecureMngMacCount << 8 | kPortMacs);
    for (uint32_t n = 0; n < kPortMacs; ++n) {
        putMac(w, kSecureMacs + 3 * n, macPlus(base, n));
    }
    for (uint32_t m = 0; m < kSecureMngMacCount; ++m) {
        putMac(w, kSecureMngMacs + 3 * m, macPlus(base, kBmcMacOffset + m));
    }
    // Word index of the second sector, which is where the kWordSubIdArea pointer of the shadow RAM
    // leads.
    const uint32_t sub = kFlashSector / 2;
    w[sub] = kSubIdAreaWords;
    const uint16_t records[][2] = {{kSubIdVendorRecord, spec.subsystemVendorId},
                                   {kSubIdDeviceRecord, spec.subsystemId}};
    for (const auto& r : records) {
        w[sub + r[0]] = r[0] == kSubIdVendorRecord ? 1 : 2;
        w[sub + r[0] + 1] = 2;
        w[sub + r[0] + kSubIdRecordValue] = r[1];
        w[sub + r[0] + kSubIdRecordValue + 1] = 0;
    }
    std::vector<uint8_t> bytes(w.size() * 2);
    for (size_t i = 0; i < w.size(); ++i) {
        put16(bytes, (uint32_t)(2 * i), w[i]);
    }
    return bytes;
}

bool isAdaptiveNvmPart(uint16_t deviceId, uint32_t macType) {
    return macType == 0x50003 || (macType == 0x50001 && among(deviceId, {0x1583, 0x1584, 0x1585, 0x0D58}));
}

const char* qsfpModeName(uint16_t value) {
    for (const QsfpMode& m : kQsfpModes) {
        if (m.value == value) {
            return m.name;
        }
    }
    return "";
}

// Lists the modules and free areas of one adapter: id, pointer word, size word, fixed size,
// pointer word of the free area it is staged in, and whether it is signed. place() and slotSize()
// work from this list, so a pointer word may appear only once among the slots that get placed.
std::vector<ModuleSlot> moduleSlots(const FactorySpec& spec) {
    std::vector<ModuleSlot> s;
    const uint16_t d = spec.deviceId;
    if (spec.flat) {
        // In the flat layout each module names its own pointer word as its staging area, since
        // there are no separate free areas.
        s.push_back({7, 0x44, 0x45, 0, 0x44, true});
        s.push_back({14, 0x42, 0x43, 0, 0x42, true});
        return s;
    }
    const bool mac1 = spec.macType == 0x50001;
    const bool mac3 = spec.macType == 0x50003;
    const uint32_t big = mac3 ? 0x138000 : 0x122000;
    const uint32_t map = mapValue(spec.mapVersion);
    // Only revisions 0 and 1 can have this, each above its own map version: at revision 0 the word
    // 0x1034 is not enough and 0x1035 is.
    const bool phyActivity = (spec.revision == 0 && map > 0x100034) || (spec.revision == 1 && map > 0x100024);
    const bool rules = spec.rules && spec.structureVersion > (mac1 ? 0x4002 : 0x1004);
    const bool bigPhy = among(d, {0x15FF, 0x101F, 0x0DD2});
    if (mac1) {
        s.push_back({1, 0x03, 0, 0x2000, 0x46, true});
        s.push_back({2, 0x04, 0, 0x2000, 0x46, true});
    }
    s.push_back({3, 0x09, 0, 0x2000, 0x46, false});
    s.push_back({5, 0x0E, 0, 0x2000, 0x46, false});
    s.push_back({6, 0x0F, 0, 0x2000, 0x46, false});
    s.push_back({7, 0x05, 0, big, 0x40, true});
    if (mac3) {
        s.push_back({8, 0x0C, 0, 0x138000, 0x40, true});
    }
    if (bigPhy) {
        s.push_back({9, 0x52, 0, 0x40000, 0x50, false});
    } else if (among(d, {0x158A, 0x158B})) {
        s.push_back({9, 0x4F, 0, 0x20000, 0x44, false});
    }
    if (mac3) {
        // Word 0x3D changes hands on MAC type 0x50003: without PHY activity it points at module
        // 10; with it, module 10 moves to 0x53 and module 11 takes 0x3D.
        s.push_back({10, (uint16_t)(phyActivity ? 0x53 : 0x3D), 0, 0x2000, 0x46, false});
    }
    if (mac1 || (mac3 && phyActivity)) {
        s.push_back({11, 0x3D, 0, 0x2000, 0x46, false});
    }
    if (isAdaptiveNvmPart(d, spec.macType) && spec.metadata) {
        s.push_back({12, 0x4D, 0, 0x20000, 0x44, false});
    }
    if (mac3 && map > 0x100087) {
        // Word 0x04 belongs to module 2 on MAC type 0x50001 and to module 16 here; the two
        // conditions exclude each other.
        s.push_back({16, 0x04, 0, 0x2000, 0x46, true});
        s.push_back({17, 0x54, 0, 0x2000, 0x46, true});
        s.push_back({18, 0x56, 0, 0x2000, 0x46, true});
        s.push_back({19, 0x57, 0, 0x2000, 0x46, true});
    }
    if (rules) {
        s.push_back({20, 0x70, 0, 0x1000, 0x71, false});
    }
    s.push_back({21, 0x0B, 0, big, 0x40, true});
    // Free areas have no fixed size, so slotSize() derives it; the factory then writes it in
    // sectors into the size word behind the pointer word.
    s.push_back({30, 0x40, 0x41, 0, 0, false});
    s.push_back({31, 0x46, 0x47, 0, 0, false});
    s.push_back({32, 0x44, 0x45, 0, 0, false});
    s.push_back({33, 0x42, 0x43, 0, 0, false});
    if (bigPhy && !mac3) {
        s.push_back({34, 0x50, 0x51, 0, 0, false});
    }
    if (rules) {
        // MAC type 0x50001 needs its own id here, because a part with the big PHY image already
        // uses 34 for the area at 0x50.
        s.push_back({(uint8_t)(mac1 ? 35 : 34), 0x71, 0x72, 0, 0, false});
    }
    if (mac1) {
        s.push_back({39, 1, 0, 0x2000, 0x46, true});  // no pointer word: written with pointer 1
    }
    return s;
}

// Treats the address as one 48-bit number, first byte highest, so carries and borrows run through
// all bytes: 02:00:00:00:01:00 less 1 is 02:00:00:00:00:FF. A negative n works through unsigned
// wrapping, and the mask brings the result back to 48 bits.
std::array<uint8_t, 6> macPlus(const std::array<uint8_t, 6>& base, int64_t n) {
    uint64_t v = 0;
    for (uint8_t b : base) {
        v = v << 8 | b;
    }
    v = (v + (uint64_t)n) & 0xFFFFFFFFFFFFull;
    std::array<uint8_t, 6> out{};
    for (int i = 5; i >= 0; --i) {
        out[i] = (uint8_t)v;
        v >>= 8;
    }
    return out;
}

bool pointerToBytes(uint16_t pointer, uint32_t* bytes) {
    // Both markers mean that no module is there, and `bytes` is left untouched. Otherwise a
    // pointer counts sectors or words: 0x83B4 gives 0x3B4000, while 0x1234 gives 0x2468.
    if (pointer == kNoPointer || pointer == kNoPointerAlt) {
        return false;
    }
    *bytes = (pointer & kPointerSectors) != 0 ? (uint32_t)(pointer & 0x7FFF) * kFlashSector : (uint32_t)pointer * 2;
    return true;
}

uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count) {
    // With fewer words than the pointer's own index there is no pointer to read, and 0xFFFF stands
    // for an area behind the data.
    const uint32_t vpd = count > kWordVpdPointer ? words[kWordVpdPointer] : 0xFFFF;
    const uint32_t alt = count > kWordAltAutoloadPointer ? words[kWordAltAutoloadPointer] : 0xFFFF;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The checksum word cannot cover itself, and the two areas are left out so that their
        // contents can change without a new checksum. The ends are computed in 32 bits, so a high
        // pointer does not wrap.
        if (i == kWordChecksum || (i >= vpd && i < vpd + kChecksumSkippedArea) ||
            (i >= alt && i < alt + kChecksumSkippedArea)) {
            continue;
        }
        sum = (uint16_t)(sum + words[i]);
    }
    // Chosen so that the counted words plus the checksum add up to kChecksumBase modulo 0x10000.
    return (uint16_t)(kChecksumBase - sum);
}

uint16_t shadowRamChecksum(const std::vector<uint16_t>& words) {
    return shadowRamChecksum(words.data(), (uint32_t)words.size());
}

std::vector<uint16_t> buildFactoryShadowRam(const FactorySpec& spec) {
    // Starts as erased flash. A pointer word of a module that place() left out therefore stays
    // 0xFFFF.
    std::vector<uint16_t> w(kShadowRamWords, 0xFFFF);
    w[kWordControl] = (uint16_t)(kFactoryControl | (spec.flat ? kControlFlat : 0));
    for (const Placed& p : place(spec)) {
        // The offset must be a multiple of the sector size, as the division drops the rest:
        // 0x3B4000 becomes 0x83B4.
        w[p.slot.pointerWord] = (uint16_t)(kPointerSectors | p.offset / kFlashSector);
        if (p.slot.sizeWord != 0) {
            w[p.slot.sizeWord] = (uint16_t)(p.size / kFlashSector);
        }
    }
    if (spec.flat) {
        // Must follow the loop, which fills word 0x44. Word 0x05 is where the other layout keeps
        // the pointer of module 7, so the option ROM is found there in both.
        w[0x05] = w[0x44];  // the option ROM has no second copy
        w[kWordPfaFlat] = kFactoryPfa;
    }

    // Part-number block: its length in words (itself included), then the text, two
    // characters a word, high byte first.
    const size_t chars = strlen(kFactoryPartNumber);
    // Rounds up, so a text of odd length ends with a zero low byte.
    const uint16_t textWords = (uint16_t)((chars + 1) / 2);
    w[kWordPbaFlag] = kPbaPresent;
    w[kWordPbaPointer] = kFactoryPbaBlock;
    w[kFactoryPbaBlock] = (uint16_t)(textWords + 1);
    for (uint16_t i = 0; i < textWords; ++i) {
        const uint8_t high = (uint8_t)kFactoryPartNumber[2 * i];
        const uint8_t low = (size_t)(2 * i + 1) < chars ? (uint8_t)kFactoryPartNumber[2 * i + 1] : 0;
        w[kFactoryPbaBlock + 1 + i] = (uint16_t)(high << 8 | low);
    }

    w[kWordBootConfigPointer] = kFactoryBootConfigBlock;
    w[kFactoryBootConfigBlock] = kBootConfigSignature;
    w[kFactoryBootConfigBlock + kBootConfigLengthBytes] = kFactoryBootConfigBytes;
    w[kFactoryBootConfigBlock + kBootConfigOemHigh] = (uint16_t)(kFactoryOemVersion >> 16);
    w[kFactoryBootConfigBlock + kBootConfigOemLow] = (uint16_t)kFactoryOemVersion;
    w[kWordNvmVersion] = spec.nvmVersion;
    w[kWordMapVersion] = spec.mapVersion;
    w[kWordStructureVersion] = spec.structureVersion;
    w[kWordEtrackLow] = (uint16_t)spec.etrack;
    w[kWordEtrackHigh] = (uint16_t)(spec.etrack >> 16);
    w[kWordVpdPointer] = kFactoryVpdBlock;
    w[kWordAltAutoloadPointer] = kFactoryAltAutoloadBlock;
    if (!spec.flat) {
        // The auto-load modules of global and core resets (selk_autoload.h).
        const std::pair<uint32_t, uint16_t> modules[] = {{kWordGlobalAutoloadPointer, kFactoryGlobalAutoloadBlock},
                                                         {kWordCoreAutoloadPointer, kFactoryCoreAutoloadBlock}};
        for (const auto& [pointer, block] : modules) {
            const std::vector<uint16_t> module = factoryAutoloadModule(
                block == kFactoryGlobalAutoloadBlock ? kGlobalAutoloadRegisters : kCoreAutoloadRegisters);
            w[pointer] = block;
            std::copy(module.begin(), module.end(), w.begin() + block);
        }
    }
    w[kWordPxeVersion] = kFactoryPxeVersion;
    w[kWordBootAgentCaps] = kFactoryBootAgentCaps;

    // MAC addresses of every kind, from the adapter's base (PF 0's LAN address).
    const std::array<uint8_t, 6> base = macPlus(spec.mac, -(int64_t)spec.pf);
    // The SAN table: its length word, then the entries.
    w[kWordSanMacPointer] = kFactorySanTable;
    // This length leaves out its own word, unlike the part-number block's.
    w[kFactorySanTable] = kMacsPerKind * kSanWordsPerEntry;
    for (uint32_t i = 0; i < kMacsPerKind; ++i) {
        putMac(w, kFactorySanTable + 1 + kSanWordsPerEntry * i, macPlus(base, kSanMacOffset + i));
    }
    const uint32_t area = kFactoryPfArea;
    w[kWordPfAllocationArea] = kFactoryPfArea;
    w[area + kPfAreaOem] = kFactoryOemField;
    w[area + kPfAreaAllocationDistance] = kPfAllocationDistance;
    // The distance counts from the word that holds it, not from the start of the area.
    const uint32_t block = area + kPfAreaAllocationDistance + kPfAllocationDistance;
    w[block] = kPfAllocationWords;
    for (uint32_t i = 0; i < kPfAllocationWords; ++i) {
        w[block + 1 + i] = (uint16_t)(0x0100 | i % kPortMacs);
    }
    // Again relative to the word itself, and aimed at the table's length word, one before its
    // first entry. The BMC table at 0x40 must end before the LAN length word at 0x7F, which leaves
    // room for 21 entries of three words.
    w[area + kPfAreaBmcBase] = (uint16_t)(kBmcTableStart - 1 - kPfAreaBmcBase);
    w[area + kBmcTableStart - 1] = kMacsPerKind * kBmcWordsPerEntry;
    w[area + kPfAreaLanBase] = (uint16_t)(kLanTableStart - 1 - kPfAreaLanBase);
    w[area + kLanTableStart - 1] = kMacsPerKind * kLanWordsPerEntry;
    for (uint32_t i = 0; i < kMacsPerKind; ++i) {
        putMac(w, area + kBmcTableStart + kBmcWordsPerEntry * i, macPlus(base, kBmcMacOffset + i));
        putMac(w, area + kLanTableStart + kLanWordsPerEntry * i, macPlus(base, i));
        w[area + kLanTableStart + kLanWordsPerEntry * i + 3] = 0;
    }
    const uint32_t p = kFactoryAutoGen;
    const uint32_t macs = kFactoryMacArea;
    w[kWordAutoGenPointers] = kFactoryAutoGen;
    // The pointer pairs must be zeroed before fillAttributedBlocks() and the lines after it fill
    // some of them in; unset pairs then read as zero.
    for (uint32_t i = 0; i < kAutoGenWords; ++i) {
        w[p + i] = 0;
    }
    fillAttributedBlocks(w, spec);
    w[p + kAutoGenSerialMac] = (uint16_t)(macs + kSerialAt);
    w[p + kAutoGenPortMacA] = (uint16_t)(macs + kPortAAt);
    w[p + kAutoGenPortMacB] = (uint16_t)(macs + kPortBAt);
    // This pointer goes into the second word of its pair, unlike its neighbours, which use the
    // first.
    w[p + kAutoGenPfToPort + 1] = (uint16_t)(macs + kPfToPortAt);
    putMac(w, macs + kSerialAt, macPlus(base, kSerialMacOffset));
    for (uint32_t i = 0; i < kPortMacs; ++i) {
        const std::array<uint8_t, 6> mac = macPlus(base, i);
        // A port's address is split: words 0 and 1 go to the first area, word 2 and a zero to the
        // second. Both use two words a port, and with the areas 0x10 apart there is room for eight
        // ports.
        w[macs + kPortAAt + 2 * i] = macWord(mac, 0);
        w[macs + kPortAAt + 2 * i + 1] = macWord(mac, 1);
        w[macs + kPortBAt + 2 * i] = macWord(mac, 2);
        w[macs + kPortBAt + 2 * i + 1] = 0;
    }
    for (uint32_t pf = 0; pf < kMacsPerKind; ++pf) {
        // PFs are dealt to the ports in turn.
        w[macs + kPfToPortAt + 2 * pf] = (uint16_t)(pf % kPortMacs);
        w[macs + kPfToPortAt + 2 * pf + 1] = 0;
    }
    for (uint32_t n = 0; spec.macType == 0x50001 && n < kAutoGen40gMacAreas.size(); ++n) {
        // The pointer leads to the data, one word behind the header word. That header uses the
        // form of the attributed blocks: two entries of two words, giving 0x40.
        const uint32_t start = macs + k40gAreasAt + n * 0x10 + 1;
        w[p + kAutoGen40gMacAreas[n]] = (uint16_t)start;
        w[p + kAutoGen40gMacAreas[n] + 1] = 0;
        w[start - 1] = (uint16_t)((k40gAreaWords / 2) << 5);
        putMac(w, start, macPlus(base, k40gMacOffset + n));
        w[start + 3] = 0;
    }

    // Protected blocks (a length word, then its data) and the reserved sections.
    const uint32_t words[] = {kWordProtected30, kWordProtected31, kWordProtected37};
    for (uint32_t n = 0; n < 3; ++n) {
        const uint32_t at = kFactoryProtectedBlocks + 0x10 * n;
        w[words[n]] = (uint16_t)at;
        w[at] = kProtectedBlockWords;
        for (uint32_t i = 1; i <= kProtectedBlockWords; ++i) {
            w[at + i] = (uint16_t)(0x3000 + 0x100 * n + i);
        }
    }
    // The two pointers name neighbouring sectors, matching the two parts that
    // buildManufacturingData() lays out.
    const uint32_t secureSector = manufacturingOffset(spec) / kFlashSector;
    w[kWordSecureSection] = (uint16_t)(kPointerSectors | secureSector);
    w[kWordSubIdArea] = (uint16_t)(kPointerSectors | (secureSector + 1));
    // The adapter leaves the factory with the minimum of each signed module at the revision it
    // carries: an image of a lower revision is refused until the minimum is lowered, never.
    for (uint32_t i = kWordMinSrevFirst; i <= kWordMinSrevLast; ++i) {
        w[i] = 0;
    }
    for (const ModuleSlot& slot : moduleSlots(spec)) {
        for (const MinimumRevisionWord& m : kMinimumRevisionWords) {
            // Signed modules that this layout lacks keep the zero written above. Since the value
            // comes from moduleSrev(), it equals the revision in the module's own header.
            if (slot.isSigned && m.moduleId == slot.id) {
                const uint32_t srev = moduleSrev(spec, slot.id);
                w[m.lowWord] = (uint16_t)srev;
                w[m.lowWord + 1] = (uint16_t)(srev >> 16);
            }
        }
    }

    // Adaptive-NVM parts: feature configuration and immediate fields.
    if (isAdaptiveNvmPart(spec.deviceId, spec.macType)) {
        w[kWordFeatureConfig] = kFactoryFeatureConfig;
        // Counts the id and value words that follow, without this word itself.
        w[kFactoryFeatureConfig] = (uint16_t)(2 * kFactoryFeatures.size());
        for (uint32_t i = 0; i < kFactoryFeatures.size(); ++i) {
            w[kFactoryFeatureConfig + 1 + 2 * i] = kFactoryFeatures[i][0];
            // The QSFP parts keep their link mode in the record 0xFFF1.
            const bool qsfp = kFactoryFeatures[i][0] == kQsfpFeatureId && spec.macType == 0x50001;
            w[kFactoryFeatureConfig + 2 + 2 * i] = qsfp ? kFactoryQsfpMode : kFactoryFeatures[i][1];
        }
        std::vector<uint16_t> pairs;
        const std::array<uint8_t, 6> port0 = macPlus(base, 0);
        const std::array<uint8_t, 6> serial = macPlus(base, kSerialMacOffset);
        for (uint32_t word = 0; word < 3; ++word) {
            // The descriptors step by 16 for each address word here, while fillPfa() puts the
            // place into the high byte; the two encodings are not interchangeable.
            pairs.push_back((uint16_t)(kImmediatePortMacBase + 16 * word));
            pairs.push_back(macWord(port0, word));
            pairs.push_back((uint16_t)(kImmediateSerialMacBase + 16 * word));
            pairs.push_back(macWord(serial, word));
        }
        pairs.insert(pairs.end(),
                     {kImmediatePxeVersion, kFactoryPxeVersion, kImmediateBootAgentCaps, kFactoryBootAgentCaps});
        w[kWordImmediateFields] = kFactoryImmediateFields;
        // Plain number of words behind it, whereas the immediate-fields record of fillPfa() also
        // counts its length word.
        w[kFactoryImmediateFields] = (uint16_t)pairs.size();
        std::copy(pairs.begin(), pairs.end(), w.begin() + kFactoryImmediateFields + 1);
    }
    if (spec.flat) {
        fillPfa(w, spec, base);
    }
    // Must remain the last write: a later change to a counted word would make the bank invalid.
    w[kWordChecksum] = shadowRamChecksum(w);
    return w;
}

std::vector<uint16_t> buildFactoryShadowRam() { return buildFactoryShadowRam(FactorySpec{}); }

// Fills an erased image with the modules and then lays the shadow RAM over it. In the flat layout
// module 14 begins at offset 0, so its byte pattern would destroy the bank if this order were
// reversed.
std::vector<uint8_t> buildFactoryImage(const FactorySpec& spec) {
    const std::vector<Placed> placed = place(spec);
    std::vector<uint8_t> image(imageLength(spec, placed), 0xFF);
    const std::vector<uint16_t> sr = buildFactoryShadowRam(spec);
    for (const Placed& p : placed) {
        fillModule(image, p, spec, spec.transitionFirmware && p.slot.id == 21);
    }
    // Only the first bank is written. The second stays without a valid copy, which matters because
    // Firmware::validBank() fails when both banks are valid.
    for (uint32_t i = 0; i < kShadowRamWords; ++i) {
        put16(image, kShadowRamBank0 + 2 * i, sr[i]);
    }
    // The size check keeps the write inside the image on a small chip: the larger firmware,
    // 0x138000 bytes from 0x1F9000, ends at 0x331000, well within the second copy's room.
    if (spec.flat && image.size() >= 2 * kFlatNvmSize) {
        // The flat image carries the transition firmware where the flat module's second copy
        // goes: a layout change starts by running it.
        const uint32_t emp = spec.macType == 0x50003 ? 0x138000 : 0x122000;
        // The slot is built by hand because the flat slot list has no module 21, and so no pointer
        // to this firmware is placed in the shadow RAM by the module loop.
        fillModule(image, {{21, 0x0B, 0, emp, 0x40, true}, kFlatNvmSize, emp}, spec, true);
    }
    return image;
}

}  // namespace hostsim::selk
