// Feeds arbitrary words as a PFA to the TLV searches of the 100-gigabit module and to the
// update library's TLV walk over a PFA image: a TLV that is found must have its data, as
// long as its length word says, inside the PFA, and reading it must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/vem_pfa.h"
#include "private/vexa_i_nvm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1u << 17) {
        return 0;
    }
    // The first word names the TLV type searched for; the rest is the PFA.
    uint16_t type = 0;
    memcpy(&type, data, 2);
    std::vector<uint16_t> pfa((size - 2) / 2);
    if (!pfa.empty()) {
        memcpy(pfa.data(), data + 2, 2 * pfa.size());
    }
    const uint32_t words = (uint32_t)pfa.size();
    uint32_t index = 0;
    if (_KorVexaFindPfaSubmoduleOffsetInBuffer(nullptr, type, pfa.empty() ? nullptr : pfa.data(), words, &index) ==
        KOR_SUCCESS) {
        if (index < 2 || index > words || (uint64_t)index + pfa[index - 1] > words) {
            __builtin_trap();
        }
    }
    const uint16_t* found = nullptr;
    uint16_t length = 0;
    if (_KorVexaFindPfaSubmoduleInBuffer(nullptr, type, pfa.empty() ? nullptr : pfa.data(), words, &found, &length) ==
        KOR_SUCCESS) {
        if (found < pfa.data() || found + length > pfa.data() + words) {
            __builtin_trap();
        }
    }
    if (!pfa.empty()) {
        VEM_IMAGE_HANDLE image = {};
        image.ImageType = VEM_IMAGE_PFA;
        image.Buffer = reinterpret_cast<uint8_t*>(pfa.data());
        image.BufferSize = 2 * words;
        image.Payload = image.Buffer;
        image.PayloadSize = words;
        // The walk of the library over words 1 .. the PFA's own length word (cut to the image).
        const uint32_t end = pfa[0] < words ? pfa[0] : words;
        VEM_TLV_RECORD record = {type, 0, nullptr};
        uint32_t offset = 0;
        if (_VemGetTlvOffsetInBuffer(&image, 1, end, &record, &offset) == VEM_STATUS_SUCCESS) {
            if (offset < 1 || (uint64_t)offset + 2 + record.Length > end) {
                __builtin_trap();
            }
        }
        record = {type, 0, nullptr};
        if (_VemReadTlvFromBuffer(&image, 1, end, &record) == VEM_STATUS_SUCCESS) {
            _VemFreeTlvRecord(&record);
        }
    }
    return 0;
}
