// The PCI configuration space (256 bytes) and the PCI Express extended configuration space
// (4 KB) of a function in the memory display, with every changed dword written back.
#include <cstring>

#include "kor_os.h"
#include "kor_pci.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_PCI_DWORDS = 64;
constexpr uint32_t PIM_PCI_EXPRESS_BYTES = 4096;
constexpr uint32_t PIM_PCI_EXPRESS_DWORDS = PIM_PCI_EXPRESS_BYTES / 4;
constexpr uint32_t PIM_PCI_ROWS = 16;
constexpr uint32_t PIM_PCI_FLAGS = 0x2408;          // 8-digit byte labels, 4 a row, centred
constexpr uint32_t PIM_PCI_EXPRESS_FLAGS = 0x2484;  // 4-digit byte labels, column labels, 4 a row, centred
constexpr KOR_STATUS PIM_NO_PCI_EXPRESS = 0xC86A4008;
constexpr KOR_STATUS PIM_NO_MEMORY_MAPPING = 0xC86A1002;

// Writes every dword of `buffer` that differs from `before`; every changed dword is tried,
// and the first failure is shown in a message box naming the space and answered.
KOR_STATUS _PimWriteBackChangedDwords(const KOR_DEVICE_LOCATION* location, const uint32_t* buffer,
                                      const uint32_t* before, uint32_t count,
                                      KOR_STATUS (*write)(KOR_DEVICE_LOCATION, uint32_t, uint32_t), const char* space) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count; i++) {
        if (buffer[i] != before[i]) {
            const KOR_STATUS written = write(*location, i, buffer[i]);
            if (written != KOR_SUCCESS && status == KOR_SUCCESS) {
                status = written;
                PimMessageBox("Writing dword %u of the %s configuration space failed (status 0x%08X)", i, space,
                              written);
            }
        }
    }
    return status;
}

}  // namespace

KOR_STATUS PimShowPciConfigSpace(const KOR_DEVICE_LOCATION* location, bool readOnly) {
    if (location == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    auto* buffer = (uint32_t*)KOR_ALLOCATE(PIM_PCI_DWORDS * 4);
    auto* before = (uint32_t*)KOR_ALLOCATE(PIM_PCI_DWORDS * 4);
    if (buffer == NULL || before == NULL) {
        KOR_FREE(buffer);
        KOR_FREE(before);
        PimMessageBox("Error allocating memory for PCI Device Read");
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(buffer, 0, PIM_PCI_DWORDS * 4);
    KOR_STATUS status = KorReadPciConfigSpace(*location, buffer, PIM_PCI_DWORDS);
    if (status != KOR_SUCCESS) {
        PimMessageBox("Could not read the PCI configuration space (status 0x%08X)", status);
    } else {
        memcpy(before, buffer, PIM_PCI_DWORDS * 4);
        uint8_t changed = 0;
        const uint32_t flags = PIM_PCI_FLAGS;
        status = PimShowMemoryDwords(buffer, PIM_PCI_DWORDS, 0, PIM_PCI_ROWS, readOnly, "PCI Raw Register Display",
                                     &flags, &changed);
        if (status != KOR_SUCCESS) {
            PimMessageBox("Error attempting to show the PCI Raw Registers");
        } else if (changed) {
            status = _PimWriteBackChangedDwords(location, buffer, before, PIM_PCI_DWORDS, KorWritePciConfig32, "PCI");
        }
    }
    KOR_FREE(buffer);
    KOR_FREE(before);
    return status;
}

KOR_STATUS PimShowPciExpressConfigSpace(const KOR_DEVICE_LOCATION* location, bool readOnly) {
    if (location == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorFindPciExpressCapability(*location);
    if (status == PIM_NO_PCI_EXPRESS) {
        PimMessageBox("Warning: This Adapter does not contain PCI-Express capability, possibly a PCI adapter");
    } else if (status == PIM_NO_MEMORY_MAPPING) {
        PimMessageBox("This System does not support OS independent memory mapping for PCI Express");
        return status;
    } else if (status != KOR_SUCCESS) {
        PimMessageBox("Cannot read PCI Express Config Space");
        return status;
    }
    auto* buffer = (uint32_t*)KOR_ALLOCATE(PIM_PCI_EXPRESS_BYTES);
    auto* before = (uint32_t*)KOR_ALLOCATE(PIM_PCI_EXPRESS_BYTES);
    if (buffer == NULL || before == NULL) {
        KOR_FREE(buffer);
        KOR_FREE(before);
        PimMessageBox("Error allocating memory for PCI Express Device Read");
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(buffer, 0, PIM_PCI_EXPRESS_BYTES);
    status = _KorReadPciExConfigBlock(*location, 0, PIM_PCI_EXPRESS_BYTES, buffer);
    if (status == PIM_NO_MEMORY_MAPPING) {
        PimMessageBox("This System does not support OS independent memory mapping for PCI Express");
    } else if (status != KOR_SUCCESS) {
        // A space that could not be read is not shown as if it held zeros.
        PimMessageBox("Cannot read PCI Express Config Space (status 0x%08X)", status);
    } else {
        memcpy(before, buffer, PIM_PCI_EXPRESS_BYTES);
        uint8_t changed = 0;
        const uint32_t flags = PIM_PCI_EXPRESS_FLAGS;
        status = PimShowMemoryDwords(buffer, PIM_PCI_EXPRESS_DWORDS, 0, PIM_PCI_ROWS, readOnly,
                                     "PCI Express Raw Display", &flags, &changed);
        if (status != KOR_SUCCESS) {
            PimMessageBox("Error attempting to show the PCI Express Registers");
        } else if (changed) {
            // A dword that could not be written is reported, as the PCI display reports it.
            status = _PimWriteBackChangedDwords(location, buffer, before, PIM_PCI_EXPRESS_DWORDS,
                                                _KorWritePciConfigDwordChecked, "PCI Express");
        }
    }
    KOR_FREE(buffer);
    KOR_FREE(before);
    return status;
}
