// The adapter's serial number: the PCI Express Device Serial Number capability, which the
// family keeps at a fixed place of the extended configuration space.
#include "kor_debug.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "vexa_i_internal.h"
#include "vexa_i_serial_number.h"

namespace {

// The capability lies in the extended space, read dword by dword through the OS layer.
// Dword index of the capability header: byte 0x148 on MAC type 0x70003, 0x150 on the others.
constexpr uint32_t KOR_VEXA_SERIAL_DWORD_VQF = 82;
constexpr uint32_t KOR_VEXA_SERIAL_DWORD = 84;
constexpr uint16_t KOR_VEXA_SERIAL_CAPABILITY_ID = 3;

}  // namespace

KOR_STATUS _KorVexaReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter structure\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (serial == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t dword =
        adapter->MacType == KOR_MAC_TYPE_VEXA_VQF ? KOR_VEXA_SERIAL_DWORD_VQF : KOR_VEXA_SERIAL_DWORD;
    uint32_t header = 0;
    KOR_STATUS status = KorOsReadPciConfigDword(adapter->Location, dword, &header);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((header & 0xFFFF) != KOR_VEXA_SERIAL_CAPABILITY_ID) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Incorrect capability ID for Serial Number [%u]%04X!=%04X\n", dword,
                      header & 0xFFFF, KOR_VEXA_SERIAL_CAPABILITY_ID);
        return KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    uint32_t low = 0;
    uint32_t high = 0;
    status = KorOsReadPciConfigDword(adapter->Location, dword + 1, &low);
    if (status == KOR_SUCCESS) {
        status = KorOsReadPciConfigDword(adapter->Location, dword + 2, &high);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    *serial = (uint64_t)high << 32 | low;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "SerialNumber=%016llX\n", (unsigned long long)*serial);
    return KOR_SUCCESS;
}
