/*
 * Builds the signature record for an option-ROM module and appends it, as a further FLB entry, to
 * the package from buildOptionRomFlb. The record's size follows from the kind found in the
 * module's CSS header. The finished entry is then patched with combo fields that buildFlbEntry
 * does not set, which requires a new header checksum.
 */
#include "model/vexa/vexa_option_rom_signature.h"

#include <cstring>
#include <stdexcept>

namespace hostsim::vexa {

namespace {

constexpr uint32_t kFlbComboMaskAt = 107;  // u32: 0xFFFF signs any combo
constexpr uint32_t kFlbComboSecondAt = 111;
constexpr uint32_t kFlbBuildVariantAt = 116;
constexpr uint32_t kFlbHeaderChecksumAt = 8;
constexpr uint32_t kAnyCombo = 0xFFFF;

void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

// An unknown kind throws instead of yielding a record of a guessed size, and the exception passes
// through both builders to their caller.
uint32_t recordLength(uint32_t kind) {
    switch (kind) {
    case 161: return 688;
    case 225: return 944;
    case 417: return 3464;
    default: throw std::invalid_argument("no signature record for a CSS header of this length");
    }
}

}  // namespace

std::vector<uint8_t> buildOptionRomSignature(const FactoryImageOptions& options) {
    const std::vector<uint8_t> css = moduleCssHeader(options, kModuleOrom);
    uint32_t kind = 0;
    memcpy(&kind, &css[4], 4);
    const uint32_t length = recordLength(kind);
    std::vector<uint8_t> record(length, 0);
    // Aligns the CSS header with the record's end, so it must not be longer than the record. The
    // marker, kind and end position are written afterwards because they may fall on copied bytes.
    std::copy(css.begin(), css.end(), record.end() - (std::ptrdiff_t)css.size());
    memcpy(record.data(), "$CSS", 4);
    put32(record, kSignatureKindAt, kind);
    // Halves the bank size to turn bytes into 16-bit words. In a 688-byte record the value lies at
    // offset 678.
    put32(record, length - kSignatureEndFromRecordEnd, factoryModule(kModuleOrom)->bankSize / 2);
    return record;
}

std::vector<uint8_t> buildSignedOptionRomFlb(const FactoryImageOptions& options, const OptionRomVersions& versions) {
    std::vector<uint8_t> flb = buildOptionRomFlb(options.deviceId, options.versions.oromVersion, versions);
    const uint8_t none[3] = {0, 0, 0};
    std::vector<uint8_t> entry =
        buildFlbEntry(kFlbTypeSignature, "signature", none, {options.deviceId}, buildOptionRomSignature(options));
    uint32_t header = 0;
    memcpy(&header, &entry[4], 4);
    put32(entry, kFlbComboMaskAt, kAnyCombo);
    put32(entry, kFlbComboSecondAt, 0);
    entry[kFlbBuildVariantAt] = 0;
    // The old checksum must be cleared before summing, or it would be counted. The mask's two 0xFF
    // bytes add 0xFE modulo 256, so the checksum from buildFlbEntry no longer fits. The payload
    // stays outside the sum.
    entry[kFlbHeaderChecksumAt] = 0;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < header; ++i) {
        sum = (uint8_t)(sum + entry[i]);
    }
    entry[kFlbHeaderChecksumAt] = (uint8_t)(0x100 - sum);
    flb.insert(flb.end(), entry.begin(), entry.end());
    return flb;
}

}  // namespace hostsim::vexa
