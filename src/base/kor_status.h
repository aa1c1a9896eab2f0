// The status-code registry: one process-wide table from status words to texts.
//
// A status word holds the severity in bits 31-30, the fixed value 0x86 in bits 27-20, the
// facility in bits 19-16 and the code in bits 15-0. The registry starts with the built-in
// vocabulary of the access layer, the adapter list and diagnostics library and the console
// library; libraries add their own words at first use with KorMakeStatusCode. Entries are
// only ever added at the first free position and never removed, so the used entries form
// one run from the start. The registry has no lock: registrations come from the program's
// one thread.
#pragma once

#include <array>
#include <cstdint>

#include "kor_types.h"

// Status facilities.
constexpr uint32_t KOR_FACILITY_ACCESS_LAYER = 0xA;
constexpr uint32_t KOR_FACILITY_ADAPTER_LIST = 0xB;
constexpr uint32_t KOR_FACILITY_CONSOLE = 0xC;
constexpr uint32_t KOR_FACILITY_IMAGE_LIBRARY = 0xE;

// The fixed bits 27-20 of every built status word.
constexpr KOR_STATUS KOR_STATUS_FIXED_BITS = 0x08600000;

// Size of the registry and the number of built-in entries at its start.
constexpr uint32_t KOR_STATUS_REGISTRY_SIZE = 1000;
constexpr uint32_t KOR_STATUS_BUILTIN_COUNT = 291;

// One registry entry. The text is not copied: it must live as long as the process.
struct KOR_STATUS_ENTRY {
    uint8_t Used;  // 0 free, 1 used
    KOR_STATUS Status;
    const char* Text;
};

// The registry itself (built-in vocabulary first, the rest free).
extern std::array<KOR_STATUS_ENTRY, KOR_STATUS_REGISTRY_SIZE> KOR_STATUS_REGISTRY;

// Builds the status word from its parts and registers the text for it when the word is not
// in the registry yet (the first text given for a word stays). Severity 0 with code 0 gives
// 0 whatever the facility. The parts are not masked: callers keep the severity within 2
// bits, the facility within 4 and the code within 16. A full registry still gives the
// correct word, without a text.
KOR_STATUS KorMakeStatusCode(uint32_t severity, uint32_t facility, uint32_t code, const char* text);

// The registered text of a status word: "Success" for 0, "A parameter was invalid" for 1,
// the first registered text otherwise, or NULL when the word was never registered.
const char* KorGetStatusCodeDescription(KOR_STATUS status);

// As KorGetStatusCodeDescription, but never NULL: an unregistered word gives
// KOR_STATUS_UNKNOWN_TEXT, so that the result can go straight into a "%s" of a message.
const char* KorGetStatusCodeText(KOR_STATUS status);

// What KorGetStatusCodeText shows for a word without a registered text.
constexpr const char* KOR_STATUS_UNKNOWN_TEXT = "Unknown status";
