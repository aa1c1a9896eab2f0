// Feeds arbitrary bytes as an option ROM and as an FLB file to the CIVD readers, and places a
// record into a copy of it. A record that is read must have a text of at most 31 characters
// ended in the copy; placing never writes past the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    std::vector<uint8_t> input(data, data + size);
    uint32_t length = (uint32_t)size;
    uint8_t civd[ZOR_CIVD_SIZE];
    if (ZorGetCivdFromOpRom(input.data(), length, civd) == ZOR_SUCCESS ||
        _ZorGetCivdFromFlb(input.data(), length, civd) == ZOR_SUCCESS) {
        if (civd[ZOR_CIVD_TEXT_LENGTH] > ZOR_CIVD_TEXT_MAX || civd[ZOR_CIVD_TEXT + civd[ZOR_CIVD_TEXT_LENGTH]] != 0) {
            __builtin_trap();
        }
    }
    uint32_t offset = 0;
    if (_ZorFindCivd(input.data(), length, &offset) == ZOR_SUCCESS && (uint64_t)offset + ZOR_CIVD_SIZE > size) {
        __builtin_trap();
    }
    if (size >= ZOR_CIVD_SIZE) {
        std::vector<uint8_t> buffer = input;
        uint32_t used = length / 2;
        uint8_t record[ZOR_CIVD_SIZE] = {'$', 'C', 'I', 'V'};
        if (_ZorPlaceCivd(buffer.data(), length, &used, record) == ZOR_SUCCESS && used > length) {
            __builtin_trap();
        }
    }
    return 0;
}
