// Narrow reads over an SPI flash controller's dword transfers, and byte reads of a range.
#include "kor_spi_flash.h"

#include "kor_debug.h"
#include "kor_operations.h"

namespace {

constexpr uint32_t kKorSpiTraceError = 0x80000;

// A byte or a word at an offset aligned to its size, out of the dword that holds it; the
// output changes only when the read succeeds.
template <typename T>
KOR_STATUS _KorSpiReadWithinDword(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, T* value) {
    if (value == nullptr || offset % sizeof(T) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dword = 0;
    const KOR_STATUS status = read(handle, offset & ~3u, &dword, 4);
    if (status == KOR_SUCCESS) {
        *value = (T)(dword >> (8 * (offset & 3)));
    }
    return status;
}

}  // namespace

bool KorSpiTransferFits(uint32_t offset, uint32_t count) {
    return count != 0 && count <= KOR_SPI_WINDOW_BYTES && count % 4 == 0 &&
           offset / KOR_SPI_WINDOW_BYTES == (offset + count - 1) / KOR_SPI_WINDOW_BYTES;
}

KOR_STATUS KorSpiReadFlash8(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorSpiReadWithinDword(read, handle, offset, value);
}

KOR_STATUS KorSpiReadFlash16(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorSpiReadWithinDword(read, handle, offset, value);
}

KOR_STATUS KorSpiReadFlash32(KOR_SPI_DWORD_READ read, KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr || offset % 4 != 0) {
        return KOR_INVALID_PARAMETER;
    }
    return read(handle, offset, value, 4);
}

KOR_STATUS KorReadFlashBytes(KOR_ADAPTER_HANDLE handle, uint32_t start, uint8_t* buffer, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const KOR_STATUS status = KorReadFlash8(handle, start + i, &buffer[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kKorSpiTraceError, "ERROR: flash read failed");
            return status;
        }
    }
    return KOR_SUCCESS;
}
