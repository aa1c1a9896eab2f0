// The signature an option-ROM package of the 100-gigabit adapters carries: the option-ROM
// module is signed as a whole, so the FLB file holds a signature entry whose record ends the
// composed option ROM at the end of its flash bank with the module's CSS header.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_option_rom.h"

namespace hostsim::vexa {

constexpr uint32_t kFlbTypeSignature = 0x200000;
// The record's "$CSS" marker at 0, its kind at 32 (the CSS header's length field: 161, 225 or
// 417, giving a record of 688, 944 or 3,464 bytes) and, 10 bytes before its end, the end of
// the signed option ROM in 16-bit words. The CSS header fills the record's last bytes.
constexpr uint32_t kSignatureKindAt = 32;
constexpr uint32_t kSignatureEndFromRecordEnd = 10;

// The signature record of the option-ROM module of a device laid out as `options` says.
std::vector<uint8_t> buildOptionRomSignature(const FactoryImageOptions& options);
// buildOptionRomFlb for the device of `options` (its combo version), followed by the
// signature entry: the option ROM built from it is the whole signed module of one bank.
std::vector<uint8_t> buildSignedOptionRomFlb(const FactoryImageOptions& options,
                                             const OptionRomVersions& versions = {});

}  // namespace hostsim::vexa
