// Arbitrary bytes as a register script. The parser must never read outside the text; it
// either accepts the text or names a line within it, and every line it keeps carries a known
// operation and memory type, a line number no later than the failing one, and, for a delay,
// the all-bits mask. Parsing touches no device.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "brun_diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    // A copy of exactly the input's size, so that a read past its end is caught.
    char* text = static_cast<char*>(malloc(size != 0 ? size : 1));
    memcpy(text, data, size);
    BRUN_ADAPTER_NODE* node = static_cast<BRUN_ADAPTER_NODE*>(calloc(1, sizeof(BRUN_ADAPTER_NODE)));
    uint32_t line = 0;
    const KOR_STATUS status = _BrunParseRegisterScriptText(node, text, size, &line);
    size_t pieces = 0;
    for (size_t i = 0; i < size; i++) {
        pieces += text[i] == '\n';
    }
    pieces += size;  // a bound: every piece holds at least one character
    if (status != KOR_SUCCESS && (status != BRUN_STATUS_SCRIPT_SYNTAX_ERROR || line == 0 || line > pieces)) {
        abort();
    }
    uint32_t last = 0;
    for (auto* l = static_cast<const BRUN_SCRIPT_LINE*>(node->RegisterScript); l != nullptr; l = l->Next) {
        const bool known = l->Operation >= BRUN_SCRIPT_READ && l->Operation <= BRUN_SCRIPT_DELAY &&
                           l->MemoryType >= BRUN_MEMORY_CSR && l->MemoryType <= BRUN_MEMORY_MSIX;
        if (!known || l->LineNumber <= last || (status != KOR_SUCCESS && l->LineNumber >= line) ||
            (l->Operation == BRUN_SCRIPT_DELAY && l->Mask != 0xFFFFFFFF)) {
            abort();
        }
        last = l->LineNumber;
    }
    _BrunFreeRegisterScript(node);
    free(node);
    free(text);
    return 0;
}
