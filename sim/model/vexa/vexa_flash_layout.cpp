// The factory image of the simulated 100-gigabit adapter and the layout rules it follows.
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_netlist_image.h"

#include "model/vexa/vexa_vpd.h"

#include <cstring>

#include "model/vexa/vexa_pfa_settings.h"
#include "model/vexa/vexa_port_settings.h"
#include "model/vexa/vexa_option_rom.h"

namespace hostsim::vexa {

// Builds the flash contents of a new adapter as separate pieces, each with its own offset, which
// flattenImage can merge into one full-size image. This table drives both the pointer and size
// words in the shadow RAM and the placement of the module pieces, so the two cannot disagree.
// buildFactoryImage first has buildShadowRam fill the words, then sets the checksum, and only then
// copies the result to the start of the flash and into the NVM bank. The lookup, checksum and TLV
// search helpers work on the same layout and keep no state.
const std::array<ModuleGeometry, 3> kFactoryModules = {{
    {kModuleNvm, 0x20, 0x020000, 0x200000},
    {kModuleOrom, 0x08, 0x420000, 0x100000},
    {kModuleNetlist, 0x10, 0x620000, 0x040000},
}};

namespace {

// These are word offsets. The PFA has the words from 0x100 up to 0x600 to itself; a longer one
// would be partly overwritten by the VPD, which is written after it.
constexpr uint32_t kPfaWord = 0x100;
constexpr uint32_t kVpdWord = 0x600;
constexpr uint32_t kAltAutoloadWord = 0x800;
// Module ids in the CSS header (the netlist's is fixed; the others name the module).
constexpr uint32_t kCssNvmId = 14;
constexpr uint32_t kCssOromId = 7;

void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

// Gives the bit that stands for a module in blankModules, which differs from its bank bit in the
// control word.
uint32_t moduleBit(uint16_t pointerWord) {
    return pointerWord == kModuleNvm ? 0x4000 : pointerWord == kModuleOrom ? 0x80 : 0x2000;
}

std::vector<uint8_t> cssHeader(const FactoryImageOptions& options, uint32_t moduleId, uint32_t srev,
                               uint32_t bankSize) {
    const CssLayout css = cssLayout(options.sharedMacType);
    std::vector<uint8_t> h(css.size, 0);
    const uint32_t headerWords = css.size / 2;
    // Solves the length rule for the field: 660 bytes are 330 words, so the field is 161. locate
    // reads it back to find the shadow-RAM copy.
    const uint32_t lengthField = (headerWords - 8) / 2;  // header words = 2 x field + 8
    put16(h, 4, (uint16_t)(lengthField & 0xFFFF));
    put16(h, 6, (uint16_t)(lengthField >> 16));
    put32(h, kCssModuleSize, bankSize / 4);
    put32(h, kCssSecurityRevision, srev);
    put32(h, kCssModuleId, moduleId);
    // Key and hash bytes depend only on their index, so equal options give equal headers. A length
    // of 0, as for MAC type 3, skips the loop.
    for (uint32_t i = 0; i < css.keyLength; ++i) {
        h[css.keyOffset + i] = (uint8_t)(0x5A ^ i);
    }
    for (uint32_t i = 0; i < css.hashLength; ++i) {
        h[css.hashOffset + i] = (uint8_t)(0xA5 ^ (i * 7));
    }
    put16(h, css.blankIdOffset, options.deviceId);
    return h;
}

// Appends one TLV; returns the word offset of its first data word.
uint32_t addTlv(std::vector<uint16_t>& w, uint32_t& at, uint16_t type, const std::vector<uint16_t>& data) {
    w[at] = type;
    // The length counts the data words only, without the type and length words. The vector is not
    // grown, so the caller must have left room for all of them.
    w[at + 1] = (uint16_t)data.size();
    for (size_t i = 0; i < data.size(); ++i) {
        w[at + 2 + i] = data[i];
    }
    const uint32_t first = at + 2;
    // Moves the caller's position to the next free word, so consecutive calls lay the TLVs end to
    // end.
    at += 2 + (uint32_t)data.size();
    return first;
}

std::vector<uint16_t> macTable(const std::array<uint8_t, 6>& mac, uint32_t base, uint32_t entries,
                               uint32_t entryWords) {
    std::vector<uint16_t> t(entries * entryWords, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        const auto m = derivedMac(mac, base + i);
        for (int k = 0; k < 3; ++k) {
            // Each pair of MAC bytes goes in with the earlier byte low: 00:11 becomes 0x1100.
            // Words of an entry beyond the third stay 0, and entryWords must be at least 3.
            t[i * entryWords + k] = (uint16_t)(m[2 * k] | m[2 * k + 1] << 8);
        }
    }
    return t;
}

std::vector<uint8_t> wordsToBytes(const std::vector<uint16_t>& w) {
    std::vector<uint8_t> b(w.size() * 2);
    memcpy(b.data(), w.data(), b.size());
    return b;
}

}  // namespace

// The result points into the constant table and needs no release; an id that is not in the table
// gives null.
const ModuleGeometry* factoryModule(uint16_t pointerWord) {
    for (const ModuleGeometry& m : kFactoryModules) {
        if (m.pointerWord == pointerWord) {
            return &m;
        }
    }
    return nullptr;
}

CssLayout cssLayout(uint32_t sharedMacType) {
    if (sharedMacType == 6) {
        return {916, 128, 388, 516, 384, 900};
    }
    if (sharedMacType == 3) {
        return {1684, 0, 0, 0, 0, 1668};
    }
    // The key starts at 128, the hash follows it directly at 388, and the blank id offset is 16
    // bytes before the end of the header. The other two sizes keep the same distance from the end.
    return {660, 128, 260, 388, 256, 644};
}

uint32_t nvmModuleWordsBeforeCopy(uint32_t sharedMacType) {
    const uint32_t headerWords = cssLayout(sharedMacType).size / 2;
    // For the 660-byte header, 330 words round up to 352, which puts the copy 704 bytes into the
    // bank.
    return (headerWords + 31) / 32 * 32;
}

uint32_t pointerBytes(uint16_t value) {
    return (value & 0x8000) ? (uint32_t)(value & 0x7FFF) * 4096 : (uint32_t)value * 2;
}

std::array<uint8_t, 6> derivedMac(const std::array<uint8_t, 6>& mac, uint32_t add) {
    uint64_t v = 0;
    for (uint8_t b : mac) {
        v = v << 8 | b;
    }
    // The address is summed as one 48-bit number, so carries run across bytes: 02:00:00:00:00:FF
    // plus 1 is 02:00:00:00:01:00. The mask makes the highest address wrap to zero.
    v = (v + add) & 0xFFFFFFFFFFFFull;
    std::array<uint8_t, 6> out{};
    for (int i = 5; i >= 0; --i) {
        out[i] = (uint8_t)(v & 0xFF);
        v >>= 8;
    }
    return out;
}

uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count) {
    const uint32_t vpd = count > kSrVpdPointer ? words[kSrVpdPointer] : 0;
    const uint32_t alt = count > kSrAltAutoloadPointer ? words[kSrAltAutoloadPointer] : 0;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The checksum word cannot count itself. In the factory image the two excluded areas are
        // words 0x600 to 0x7FF and 0x800 to 0x9FF, so they meet without a gap.
        if (i == kSrChecksum || (i >= vpd && i < vpd + kSrExcludedAreaWords) ||
            (i >= alt && i < alt + kSrExcludedAreaWords)) {
            continue;
        }
        sum = (uint16_t)(sum + words[i]);
    }
    // Adding the result to the counted words gives 0xBABA modulo 0x10000. A sum of 0xC000 wraps
    // and yields 0xFABA.
    return (uint16_t)(kSrChecksumBase - sum);
}

bool findPfaTlv(const uint16_t* words, uint32_t count, uint16_t type, uint32_t* lengthWord, uint16_t* length) {
    if (count <= kSrPfaPointer) {
        return false;
    }
    const uint32_t p = words[kSrPfaPointer];
    // Rejects a zero pointer, an erased one with or without bit 15, and one that lies outside the
    // given words.
    if (p == 0 || (p & 0x7FFF) == 0x7FFF || p >= count) {
        return false;
    }
    const uint32_t l = words[p];
    // The PFA length includes its own word, so p + l is the first word after the PFA.
    if (l == 0 || l == 0xFFFF || p + l > count) {
        return false;
    }
    for (uint32_t i = p + 1; i + 1 < p + l;) {
        const uint16_t t = words[i];
        const uint16_t n = words[i + 1];
        // This test comes before the type comparison, so a TLV that is reported lies wholly inside
        // the PFA.
        if (i + 2 + n > p + l) {
            return false;  // runs past the PFA
        }
        if (t == type) {
            *lengthWord = i + 1;
            *length = n;
            // The first match wins, and the output values are written only in this case.
            return true;
        }
        // Steps over type, length and data, so even an empty TLV moves the search on by two words.
        // In the factory image the first TLV starts at 0x101 with 84 data words, which puts the
        // next at 0x157.
        i += 2 + n;
    }
    return false;
}

std::vector<uint16_t> buildShadowRam(const FactoryImageOptions& options) {
    std::vector<uint16_t> w(kShadowRamWords, 0);
    const ImageVersions& v = options.versions;
    w[kSrControl] = 0x0040;  // valid, every module on its first bank
    w[kSrNvmVersion] = v.nvmVersion;
    w[kSrMapVersion] = v.mapVersion;
    w[kSrEtrackLow] = (uint16_t)(v.etrack & 0xFFFF);
    w[kSrEtrackHigh] = (uint16_t)(v.etrack >> 16);
    w[kSrVpdPointer] = kVpdWord;
    w[kSrAltAutoloadPointer] = kAltAutoloadWord;
    w[kSrPfaPointer] = kPfaWord;
    for (const ModuleGeometry& m : kFactoryModules) {
        if (m.pointerWord == kModuleOrom && !options.optionRom) {
            continue;  // pointer and size stay 0
        }
        // The NVM module at 0x020000 gets pointer 0x8020 and size word 0x200. Bank starts and
        // sizes must be multiples of 4 KB, as the division drops any remainder.
        w[m.pointerWord] = (uint16_t)(0x8000 | m.firstBank / 4096);
        w[m.pointerWord + 1u] = (uint16_t)(m.bankSize / 4096);
    }
    w[kSrFactorySettingsPointer] = (uint16_t)(0x8000 | kFactorySettingsArea / 4096);
    w[kSrFactorySettingsSize] = (uint16_t)(kFactorySettingsBytes / 4096);

    // The PFA: length word, then the TLVs.
    uint32_t at = kPfaWord + 1;
    // The tables take addresses from offsets 0, 0x100 and 0x200, and the serial MAC uses 0x300.
    // With at most 60 entries each, no address is handed out twice.
    addTlv(w, at, kTlvPortMacs, macTable(options.mac, 0, 21, 4));
    addTlv(w, at, kTlvManagementMacs, macTable(options.mac, 0x100, 32, 3));
    addTlv(w, at, kTlvHlpMacs, macTable(options.mac, 0x200, 60, 3));
    {
        const auto serial = derivedMac(options.mac, 0x300);
        std::vector<uint16_t> d(4, 0);  // the serial MAC is kept last byte first
        for (int k = 0; k < 3; ++k) {
            // A serial MAC of 00:11:22:33:44:55 becomes the words 0x4455, 0x2233 and 0x0011; the
            // fourth word stays 0.
            d[k] = (uint16_t)(serial[5 - 2 * k] | serial[4 - 2 * k] << 8);
        }
        addTlv(w, at, kTlvSerialMac, d);
    }
    // Reserves the word with 0 and remembers where it is, because its value depends on TLVs that
    // are added later.
    const uint32_t imageChecksum = addTlv(w, at, kTlvImageChecksum, {0});
    addTlv(w, at, kTlvMinSrev,
           {0x0003, (uint16_t)(v.nvmSrev & 0xFFFF), (uint16_t)(v.nvmSrev >> 16), (uint16_t)(v.oromSrev & 0xFFFF),
            (uint16_t)(v.oromSrev >> 16)});
    addTlv(w, at, kTlvNetlistMinSrev, {0x0001, (uint16_t)(v.netlistSrev & 0xFFFF), (uint16_t)(v.netlistSrev >> 16)});
    {
        // One size word plus the characters two to a word, rounded up: the ten characters of
        // K91258-000 need 6 words. An odd length leaves the last low byte 0.
        std::vector<uint16_t> d(1 + (options.pba.size() + 1) / 2, 0);
        d[0] = (uint16_t)d.size();  // the section size counts itself
        for (size_t i = 0; i < options.pba.size(); ++i) {
            const auto c = (uint8_t)options.pba[i];
            d[1 + i / 2] |= (i % 2 == 0) ? (uint16_t)(c << 8) : c;  // high byte first
        }
        addTlv(w, at, kTlvPba, d);
    }
    addTlv(w, at, kTlvLinkOverride, {0, 0});
    addTlv(w, at, kTlvFwLogDefaults, {0});
    addTlv(w, at, kTlvLldpAgent, {1});
    addTlv(w, at, kTlvVpd, buildFactoryVpdWords(options));
    appendPfaSettingsTlvs(w, at, v.oromVersion);
    for (const FactoryTlv& t : portSettingTlvs()) {
        addTlv(w, at, t.type, t.words);
    }
    w[kSrBoardPointer] = kFactoryBoardPointer;
    if (options.topologyImage) {
        w[kSrTopologyImagePointers[0]] = kTopologyImagePointer;
    }
    const uint32_t pfaLength = at - kPfaWord;
    // The length must be in place before the sum below, which starts at this word.
    w[kPfaWord] = (uint16_t)pfaLength;
    uint16_t pfaSum = 0;
    for (uint32_t i = kPfaWord; i < at; ++i) {
        if (i != imageChecksum) {
            pfaSum = (uint16_t)(pfaSum + w[i]);
        }
    }
    // With this word set, all words of the PFA add up to 0xBABA modulo 0x10000.
    w[imageChecksum] = (uint16_t)(kSrChecksumBase - pfaSum);

    // A small VPD: identifier string, then the end tag.
    {
        static const char kName[] = "Ethernet Network Adapter";
        uint8_t vpd[64] = {};
        const auto n = (uint32_t)(sizeof kName - 1);
        vpd[0] = 0x82;
        // Low byte of the string length, here 24; the high byte at index 2 stays 0. The end tag
        // then falls at byte 27 of the 64-byte buffer.
        vpd[1] = (uint8_t)n;
        memcpy(vpd + 3, kName, n);
        vpd[3 + n] = 0x78;
        memcpy(&w[kVpdWord], vpd, sizeof vpd);
    }
    addGfidSection(w, factoryGfid());
    return w;
}

std::vector<uint8_t> moduleCssHeader(const FactoryImageOptions& options, uint16_t pointerWord) {
    const ModuleGeometry* m = factoryModule(pointerWord);
    const ImageVersions& v = options.versions;
    const uint32_t id = pointerWord == kModuleNvm ? kCssNvmId : pointerWord == kModuleOrom ? kCssOromId : kCssNetlistId;
    const uint32_t srev = pointerWord == kModuleNvm    ? v.nvmSrev
                          : pointerWord == kModuleOrom ? v.oromSrev
                                                       : v.netlistSrev;
    // An unknown pointer word gets a header with the netlist id and revision and a module size of
    // 0.
    return cssHeader(options, id, srev, m != nullptr ? m->bankSize : 0);
}

std::vector<ImagePiece> buildFactoryImage(const FactoryImageOptions& options) {
    std::vector<ImagePiece> pieces;
    std::vector<uint16_t> sr = buildShadowRam(options);
    // Must come after all other shadow-RAM changes and before the words are copied, since both
    // pieces below take the same checksum.
    sr[kSrChecksum] = shadowRamChecksum(sr.data(), (uint32_t)sr.size());
    pieces.push_back({0, wordsToBytes(sr)});
    const ImageVersions& v = options.versions;
    const CssLayout css = cssLayout(options.sharedMacType);
    for (const ModuleGeometry& m : kFactoryModules) {
        // Both banks have to fit, although only the first is filled. With a 4 MB flash the NVM
        // banks would end at 0x420000, so the module is left out. A module skipped for its size or
        // by blankModules still has its pointer and size words in the shadow RAM.
        if ((options.blankModules & moduleBit(m.pointerWord)) != 0 ||
            m.firstBank + 2 * m.bankSize > options.flashSize || (m.pointerWord == kModuleOrom && !options.optionRom)) {
            continue;
        }
        if (m.pointerWord == kModuleNvm) {
            // CSS header, then the shadow-RAM copy on the next 32-word boundary.
            std::vector<uint8_t> bank(nvmModuleWordsBeforeCopy(options.sharedMacType) * 2 + kShadowRamBytes, 0);
            const auto header = cssHeader(options, kCssNvmId, v.nvmSrev, m.bankSize);
            std::copy(header.begin(), header.end(), bank.begin());
            const auto copy = wordsToBytes(sr);
            std::copy(copy.begin(), copy.end(), bank.begin() + nvmModuleWordsBeforeCopy(options.sharedMacType) * 2);
            pieces.push_back({m.firstBank, std::move(bank)});
            // The board area and the topology image are added only together with the NVM module,
            // so a blank NVM module leaves them out too.
            pieces.push_back(boardAreaPiece());
            if (options.topologyImage) {
                pieces.push_back({pointerBytes(kTopologyImagePointer), buildTopologyImage(*options.topologyImage)});
            }
        } else if (m.pointerWord == kModuleOrom) {
            // The option-ROM chain (PXE, UEFI) with its CIVD record after it.
            pieces.push_back({m.firstBank, buildFactoryOptionRom(options.deviceId, v.oromVersion, v.oromParts)});
            // The header fills the last bytes of the bank: with 660 bytes, the Option ROM header
            // starts at 0x51FD6C and ends at 0x520000.
            pieces.push_back(
                {m.firstBank + m.bankSize - css.size, cssHeader(options, kCssOromId, v.oromSrev, m.bankSize)});
        } else {
            pieces.push_back({m.firstBank, buildNetlistModule(netlistIdentity(v.netlistVersion))});
            pieces.push_back(
                {m.firstBank + m.bankSize - css.size, cssHeader(options, kCssNetlistId, v.netlistSrev, m.bankSize)});
        }
    }
    // Factory settings: 16 words, then a PFA with the minimum security revisions.
    if (kFactorySettingsArea + kFactorySettingsBytes <= options.flashSize) {
        // Room for 16 leading words, the length word, and the two TLVs with 3 and 5 data words, 29
        // in all. addTlv does not grow the vector, so a TLV added here needs its size added too.
        std::vector<uint16_t> fs(16 + 1 + 2 + 3 + 2 + 5, 0);
        uint32_t at = 17;
        addTlv(fs, at, kTlvNetlistMinSrev,
               {0x0001, (uint16_t)(v.netlistSrev & 0xFFFF), (uint16_t)(v.netlistSrev >> 16)});
        addTlv(fs, at, kTlvMinSrev,
               {0x0003, (uint16_t)(v.nvmSrev & 0xFFFF), (uint16_t)(v.nvmSrev >> 16), (uint16_t)(v.oromSrev & 0xFFFF),
                (uint16_t)(v.oromSrev >> 16)});
        // The length counts its own word, as in the main PFA: 29 - 16 = 13.
        fs[16] = (uint16_t)(at - 16);
        pieces.push_back({kFactorySettingsArea, wordsToBytes(fs)});
    }
    return pieces;
}

std::vector<uint8_t> flattenImage(const std::vector<ImagePiece>& pieces, uint32_t flashSize) {
    std::vector<uint8_t> image(flashSize, 0xFF);
    for (const ImagePiece& p : pieces) {
        // Testing the offset first keeps the subtraction from going below zero. A piece that does
        // not fit is dropped whole, and where pieces overlap the later one wins.
        if (p.offset <= flashSize && p.bytes.size() <= flashSize - p.offset) {
            std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + p.offset);
        }
    }
    return image;
}

}  // namespace hostsim::vexa
