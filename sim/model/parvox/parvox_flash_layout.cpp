// The factory flash image of a simulated Tqk or Vqh adapter.
#include "model/parvox/parvox_flash_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/flash_store.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vexa/vexa_vpd.h"

namespace hostsim::parvox {

namespace {

constexpr uint16_t unitsPointer(uint32_t offset) { return (uint16_t)(0x8000u | offset / kFlashSector); }
constexpr uint16_t units(uint32_t bytes) { return (uint16_t)(bytes / kFlashSector); }

// The MAC address of the description as six bytes.
void macBytes(const FunctionDescription& d, uint8_t mac[6]) {
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    sscanf(d.macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    for (int i = 0; i < 6; ++i) {
        mac[i] = (uint8_t)m[i];
    }
}

// Three address words, each the lower-numbered byte low, and a fourth word 0.
void putMac(std::vector<uint16_t>& w, const uint8_t mac[6]) {
    for (int i = 0; i < 3; ++i) {
        w.push_back((uint16_t)(mac[2 * i] | mac[2 * i + 1] << 8));
    }
    w.push_back(0);
}

// The PFA's TLV list (after its length word): port MACs, serial MAC, minimum security
// revisions, part number, and the PFA checksum, which is set last.
std::vector<uint16_t> pfaRecords(const FunctionDescription& d, uint16_t pfaAt, uint16_t* pbaBlockAt) {
    uint8_t mac[6];
    macBytes(d, mac);
    const uint8_t port = d.location.function;
    std::vector<uint16_t> r;
    r.push_back(kTlvPortMacs);
    r.push_back((uint16_t)(4 * kPortMacEntries));
    for (uint32_t i = 0; i < kPortMacEntries; ++i) {
        uint8_t m[6];
        memcpy(m, mac, 6);
        m[5] = (uint8_t)(mac[5] - port + i);
        putMac(r, m);
    }
    r.push_back(kTlvSerialMac);
    r.push_back(4);
    uint8_t serial[6];
    memcpy(serial, mac, 6);
    serial[5] = (uint8_t)(mac[5] - port + 0x10);
    // The serial address keeps its words reversed, each high byte first.
    for (int i = 2; i >= 0; --i) {
        r.push_back((uint16_t)(serial[2 * i] << 8 | serial[2 * i + 1]));
    }
    r.push_back(0);
    r.push_back(kTlvMinSrev);
    r.push_back(5);
    r.push_back(0x0003);  // both values valid
    r.push_back((uint16_t)kFactorySrev);
    r.push_back(0);
    r.push_back((uint16_t)kFactorySrev);
    r.push_back(0);
    r.push_back(kTlvNetlistMinSrev);
    r.push_back(3);
    r.push_back(0x0001);
    r.push_back((uint16_t)kFactorySrev);
    r.push_back(0);
    // The part number in string form: the block's own length word, then two characters a
    // word, high byte first.
    const uint32_t chars = sizeof(kFactoryPba) - 1;
    const uint16_t blockWords = (uint16_t)(1 + (chars + 1) / 2);
    r.push_back(kTlvPba);
    r.push_back(blockWords);
    *pbaBlockAt = (uint16_t)(pfaAt + 1 + r.size());
    r.push_back(blockWords);
    for (uint32_t i = 0; i < chars; i += 2) {
        const uint8_t hi = (uint8_t)kFactoryPba[i];
        const uint8_t lo = i + 1 < chars ? (uint8_t)kFactoryPba[i + 1] : 0;
        r.push_back((uint16_t)(hi << 8 | lo));
    }
    // The PCI VPD (identifier, part number, serial number, checksum) as its TLV.
    vexa::FactoryImageOptions vpdOptions;
    memcpy(vpdOptions.mac.data(), mac, 6);
    vpdOptions.pba = kFactoryPba;
    const std::vector<uint16_t> vpd = vexa::buildFactoryVpdWords(vpdOptions);
    r.push_back(kTlvVpd);
    r.push_back((uint16_t)vpd.size());
    r.insert(r.end(), vpd.begin(), vpd.end());
    r.push_back(kTlvPfaChecksum);
    r.push_back(1);
    r.push_back(0);
    return r;
}

// Little-endian stores into a byte image.
void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

std::vector<uint8_t> signatureHeader(const FunctionDescription& d, uint32_t moduleSize, uint32_t srev) {
    std::vector<uint8_t> h(kSignatureHeaderBytes, 0);
    const uint32_t dwords = kSignatureHeaderBytes / 4;
    put16(h, kHeaderLengthAt, (uint16_t)dwords);
    put16(h, kHeaderLengthAt + 2, (uint16_t)(dwords >> 16));
    put32(h, kHeaderSizeAt, moduleSize);
    put32(h, kHeaderSrevAt, srev);
    put32(h, kHeaderLoaderIdAt, kFactoryLoaderId);
    put16(h, kHeaderDeviceIdAt, d.deviceId);
    return h;
}

std::vector<uint8_t> nvmCopy(const FunctionDescription& d, const std::vector<uint16_t>& sr, uint32_t srev) {
    std::vector<uint8_t> b = signatureHeader(d, kNvmModuleSize, srev);
    b.resize(kNvmCopyShadowRamWord * 2, 0xFF);
    const size_t at = b.size();
    b.resize(at + kShadowRamBytes);
    memcpy(&b[at], sr.data(), kShadowRamBytes);
    return b;
}

std::vector<uint8_t> netlistCopy(const std::array<uint16_t, 4>& version) {
    // Module id, a spare word, the length in words, the node count, two spare words, the
    // nodes, then the identification block.
    const uint32_t idAt = 2 * kNetlistNodes + 6;
    const uint32_t words = idAt + kNetlistIdBlockWords;
    std::vector<uint16_t> w(words, 0);
    w[0] = kNetlistModuleId;
    w[2] = (uint16_t)words;
    w[3] = (uint16_t)kNetlistNodes;
    w[4] = 0x0200;  // the netlist map version (2) in the high byte: the map carries an identification block
    for (uint32_t n = 0; n < kNetlistNodes; ++n) {
        const TopologyNode& node = kTopology[n];
        w[6 + 2 * n] = (uint16_t)(node.type << 8 | node.index);
        w[7 + 2 * n] = (uint16_t)(node.partNumber << 8 | (node.handle & 0xFF));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        w[idAt + 2 + 2 * i] = version[i];  // four 32-bit words at bytes 4..16
    }
    w[idAt + 0x18] = 0x0F00;
    w[idAt + 0x2F] = 0x0001;
    std::vector<uint8_t> b(words * 2);
    memcpy(b.data(), w.data(), b.size());
    return b;
}

void writeCopies(const FlashWriter& put, uint32_t at, uint32_t size, const std::vector<uint8_t>& start,
                 const std::vector<uint8_t>& end) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
        const uint32_t base = at + copy * size;
        if (!start.empty()) {
            put(base, start.data(), (uint32_t)start.size());
        }
        if (!end.empty()) {
            put(base + size - (uint32_t)end.size(), end.data(), (uint32_t)end.size());
        }
    }
}

}  // namespace

void setPfaChecksum(std::vector<uint16_t>& sr, uint16_t pfaAt) {
    const uint32_t at = findPfaTlv(sr.data(), (uint32_t)sr.size(), kTlvPfaChecksum);
    if (at == 0 || pfaAt != sr[kWordPfaPointer]) {
        return;  // no PFA, or no checksum record in it (the walk checked its bounds)
    }
    const uint16_t length = sr[pfaAt];
    uint16_t sum = 0;
    for (uint32_t i = pfaAt; i < (uint32_t)pfaAt + length; ++i) {
        if (i != at + 1) {
            sum = (uint16_t)(sum + sr[i]);
        }
    }
    sr[at + 1] = (uint16_t)(kChecksumTarget - sum);
}

uint32_t pointerOffset(uint16_t word) {
    return (word & 0x8000u) != 0 ? (uint32_t)(word & 0x7FFFu) * kFlashSector : (uint32_t)word * 2;
}

uint32_t activeCopyIndex(const uint16_t* sr, uint32_t pointerWord, bool vqh) {
    const uint16_t c1 = sr[kWordControl1], c2 = sr[kWordControl2];
    if (vqh) {
        return pointerWord == kWordNvmPointer       ? (c1 >> 2) & 3u
               : pointerWord == kWordNetlistPointer ? (c2 >> 2) & 3u
                                                    : (c2 >> 6) & 3u;
    }
    const uint16_t bit = pointerWord == kWordNvmPointer       ? kTqkNvmSecond
                         : pointerWord == kWordNetlistPointer ? kTqkNetlistSecond
                                                              : kTqkOromSecond;
    return (c1 & bit) != 0 ? 1 : 0;
}

uint16_t shadowRamSum(const uint16_t* words, uint32_t count) {
    const uint32_t a = count > kWordVpdPointer ? words[kWordVpdPointer] : 0xFFFF;
    const uint32_t b = count > kWordAltPointer ? words[kWordAltPointer] : 0xFFFF;
    uint16_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i == kWordChecksum || (i >= a && i < a + kChecksumExcludedWords) ||
            (i >= b && i < b + kChecksumExcludedWords)) {
            continue;
        }
        sum = (uint16_t)(sum + words[i]);
    }
    return sum;
}

uint16_t shadowRamChecksum(const uint16_t* words, uint32_t count) {
    return (uint16_t)(kChecksumTarget - shadowRamSum(words, count));
}

uint32_t findPfaTlv(const uint16_t* words, uint32_t count, uint16_t type) {
    if (count <= kWordPfaPointer) {
        return 0;
    }
    const uint32_t pfa = words[kWordPfaPointer];
    if (pfa == 0 || (pfa & 0x7FFF) == 0x7FFF || pfa >= count) {
        return 0;
    }
    const uint32_t length = words[pfa];
    if (length == 0 || length == 0xFFFF || pfa + length > count) {
        return 0;
    }
    // Records from the PFA's second word: type, length, data.
    for (uint32_t at = pfa + 1; at + 1 < pfa + length;) {
        const uint32_t dataLength = words[at + 1];
        if (words[at] == type) {
            return at + 2 + dataLength <= pfa + length ? at + 1 : 0;
        }
        at += 2 + dataLength;
    }
    return 0;
}

std::vector<uint16_t> factoryShadowRam(const FunctionDescription& d, bool vqh) {
    (void)vqh;  // both generations start from copy 0 of every module
    std::vector<uint16_t> sr(kShadowRamWords, 0xFFFF);
    for (uint32_t i = 0; i < 0x80; ++i) {
        sr[i] = 0;
    }
    sr[kWordControl1] = kBankValid;
    sr[kWordNvmVersion] = kFactoryNvmVersion;
    const uint32_t etrack = kFactoryEtrackHigh << 16 | d.deviceId;
    sr[kWordEtrackLow] = (uint16_t)etrack;
    sr[kWordEtrackHigh] = (uint16_t)(etrack >> 16);
    sr[kWordVpdPointer] = kVpdAt;
    sr[kWordAltPointer] = kAltAt;
    sr[kWordPfaPointer] = kPfaAt;
    sr[kWordNvmPointer] = unitsPointer(kNvmModuleAt);
    sr[kWordNvmPointer + 1] = units(kNvmModuleSize);
    sr[kWordOromPointer] = unitsPointer(kOromModuleAt);
    sr[kWordOromPointer + 1] = units(kOromModuleSize);
    sr[kWordNetlistPointer] = unitsPointer(kNetlistModuleAt);
    sr[kWordNetlistPointer + 1] = units(kNetlistModuleSize);
    sr[kWordFactoryPointer] = unitsPointer(kFactorySettingsAt);
    sr[kWordFactorySize] = (uint16_t)kFactorySettingsUnits;
    sr[kWordControl2] = 0;
    // The VPD area stays erased; the ALT auto-load area holds no entries.
    for (uint32_t i = 0; i < kChecksumExcludedWords; ++i) {
        sr[kAltAt + i] = 0;
    }
    uint16_t pbaAt = 0;
    const std::vector<uint16_t> records = pfaRecords(d, kPfaAt, &pbaAt);
    sr[kPfaAt] = (uint16_t)(1 + records.size());
    std::copy(records.begin(), records.end(), sr.begin() + kPfaAt + 1);
    sr[kWordPba0] = kPbaStringMarker;
    sr[kWordPba1] = pbaAt;
    setPfaChecksum(sr, kPfaAt);
    sr[kWordChecksum] = shadowRamChecksum(sr.data(), kShadowRamWords);
    return sr;
}

void writeFactoryFlash(FlashStore& flash, const FunctionDescription& d, bool vqh) {
    writeFactoryImage([&](uint32_t at, const void* data, uint32_t length) { flash.replace(at, data, length); }, d, vqh,
                      {});
}

void writeFactoryImage(const FlashWriter& put, const FunctionDescription& d, bool vqh, const ImageVersions& versions) {
    std::vector<uint16_t> sr = factoryShadowRam(d, vqh);
    if (versions.etrack) {
        sr[kWordEtrackLow] = (uint16_t)*versions.etrack;
        sr[kWordEtrackHigh] = (uint16_t)(*versions.etrack >> 16);
    }
    if (versions.nvmVersion) {
        sr[kWordNvmVersion] = *versions.nvmVersion;
    }
    if (versions.mapVersion) {
        sr[kWordVersion29] = *versions.mapVersion;
    }
    sr[kWordChecksum] = shadowRamChecksum(sr.data(), kShadowRamWords);
    put(kShadowRamBank0, sr.data(), kShadowRamBytes);
    // Bank 1 holds the same words without the valid mark; Vqh's recovery bank is marked as
    // such and places every module on its second copy.
    std::vector<uint16_t> other = sr;
    other[kWordControl1] = 0;
    put(kShadowRamBank1, other.data(), kShadowRamBytes);
    if (vqh) {
        std::vector<uint16_t> recovery = sr;
        recovery[kWordControl1] = kBankRecovery | 1u << 2;
        recovery[kWordControl2] = 1u << 2 | 1u << 6;
        recovery[kWordChecksum] = shadowRamChecksum(recovery.data(), kShadowRamWords);
        put(kShadowRamRecoveryBank, recovery.data(), kShadowRamBytes);
    }
    // The factory settings: a 16-word header, then the PFA's TLV list.
    const uint32_t pfaLength = sr[kPfaAt];
    std::vector<uint16_t> factory(kFactorySettingsHeaderWords, 0);
    factory[0] = (uint16_t)(kFactorySettingsHeaderWords + pfaLength);
    factory.insert(factory.end(), sr.begin() + kPfaAt, sr.begin() + kPfaAt + pfaLength);
    put(kFactorySettingsAt, factory.data(), (uint32_t)factory.size() * 2);

    writeCopies(put, kNvmModuleAt, kNvmModuleSize, nvmCopy(d, sr, versions.nvmSrev.value_or(kFactorySrev)), {});
    // A PXE and a UEFI image with the CIVD record of the combo version (the factory's unless given).
    vexa::OptionRomVersions parts;
    if (versions.pxeVersion) {
        std::copy(versions.pxeVersion->begin(), versions.pxeVersion->end(), parts.pxe);
    }
    if (versions.uefiVersion) {
        std::copy(versions.uefiVersion->begin(), versions.uefiVersion->end(), parts.uefi);
    }
    const std::vector<uint8_t> optionRom =
        vexa::buildFactoryOptionRom(d.deviceId, versions.oromVersion.value_or(kFactoryOromComboVersion), parts);
    writeCopies(put, kOromModuleAt, kOromModuleSize, optionRom,
                signatureHeader(d, kOromModuleSize, versions.oromSrev.value_or(kFactorySrev)));
    writeCopies(put, kNetlistModuleAt, kNetlistModuleSize, netlistCopy(factoryNetlistOr(versions.netlistVersion)),
                signatureHeader(d, kNetlistModuleSize, versions.netlistSrev.value_or(kFactorySrev)));
}

}  // namespace hostsim::parvox
