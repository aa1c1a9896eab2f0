// Basic types shared by every layer of both programs and by the simulated host.
#pragma once

#include <cstddef>
#include <cstdint>

// A 32-bit status word: severity (31-30), the fixed value 0x86 (27-20), facility (19-16),
// code (15-0). 0 is success; the bare value 1 means "A parameter was invalid".
typedef uint32_t KOR_STATUS;

constexpr KOR_STATUS KOR_SUCCESS = 0;
constexpr KOR_STATUS KOR_INVALID_PARAMETER = 1;

// The maker's PCI vendor id. Shared by the programs and the simulated host; no other
// value stands for it anywhere.
constexpr uint16_t KOR_MAKER_VENDOR_ID = 0x1E6C;

// The word that, written to the gigabit integrated OTP's control register, lets the next
// programming through. Shared by the programs and the simulated host (a placeholder: the
// device's own value is not given).
constexpr uint32_t KOR_INVM_UNLOCK_WORD = 0x4F545055;

// The adapter MAC type: module id in bits 31-16, the family's index of the device generation
// in the low 16 bits; 0 = not recognised. Each family names its own values in its module's
// public header (adapters/module<N>/public/).
typedef uint64_t KOR_MAC_TYPE;

// Source position of a request, passed to the memory wrappers.
#define KOR_HERE __FILE__, __LINE__
