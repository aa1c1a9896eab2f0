// Feeds arbitrary bytes as a message standing in a 40-gigabit PF/VF mailbox slot to the check
// the PF and a VF run before using one: byte 0 bit 0 the direction, byte 1 the VF number, bytes
// 2-3 the receiver's buffer size, bytes 4-5 the slot's length register, the rest the slot's
// first bytes (the header is read only when the length says it is there). A message let
// through must hold together: a header, its payload length the slot's, within the mailbox's
// largest and the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "private/selk_i_vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    const bool toPf = (data[0] & 1) != 0;
    const uint32_t n = data[1];
    const uint16_t capacity = (uint16_t)(data[2] | data[3] << 8);
    const uint32_t total = (uint32_t)(data[4] | data[5] << 8);
    // An exact-size copy of the header bytes there are, so that a read past them is caught.
    std::vector<uint8_t> header(data + 6, data + size);
    if (total >= KOR_SELK_VF_MSG_HEADER_BYTES && header.size() < KOR_SELK_VF_MSG_HEADER_BYTES) {
        return 0;  // the slot holds its header whenever its length says so
    }
    uint32_t payload = 0xFFFFFFFF;
    const KOR_SELK_VF_MSG_VERDICT verdict =
        _KorSelkCheckVfMessage(header.empty() ? nullptr : header.data(), total, toPf, n, capacity, &payload);
    if (verdict == KOR_SELK_VF_MSG_VERDICT::Good &&
        (payload > capacity || payload + KOR_SELK_VF_MSG_HEADER_BYTES != total || total > KOR_SELK_VF_MSG_MAX_BYTES)) {
        abort();
    }
    return 0;
}
