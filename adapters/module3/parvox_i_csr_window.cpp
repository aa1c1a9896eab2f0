// Register access through the PCI configuration-space window of the generations after tqb:
// the window's address and data dwords by generation, and the check that it answers.
#include "kor_pci.h"
#include "parvox_i_internal.h"
#include "shared/parvox_registers.h"

namespace {

// The window answers correctly when the EEPROM read register reads 10 in bits 1:0.
constexpr uint32_t kProbeMask = 0x3;
// Both probe writes have bit 0 set, so their low bits are 01. A window that merely echoes what was
// written therefore fails the check.
constexpr uint32_t kProbeGood = 0x2;
constexpr uint32_t kProbeFirstValue = 0x19;

// The status is tested as well as the bits, so whatever value a failed read leaves behind is not
// accepted.
bool _KorParvoxProbeGood(KOR_STATUS status, uint32_t value) {
    return status == KOR_SUCCESS && (value & kProbeMask) == kProbeGood;
}

void _KorParvoxLogSet(uint32_t value) {
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Set #%08x in #%08x CSR reg\n", value, PARVOX_EERD);
}

}  // namespace

KOR_STATUS _KorParvoxConfigureCsrPciWindow(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // Relies on the numeric order of the MAC types: everything up to and including tqb is refused
    // before the window record is touched.
    if (adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQB) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
    const bool aci = _KorParvoxIsAciGeneration(adapter->MacType);
    // The enable mask and the two dwords are rewritten on every call, while the mutex below is set
    // up only the first time.
    adapter->CsrWindow.EnableMask = KOR_PARVOX_WINDOW_ENABLE;
    adapter->CsrWindow.AddressDword = aci ? KOR_PARVOX_WINDOW_ADDRESS_TQK : KOR_PARVOX_WINDOW_ADDRESS_TQE;
    adapter->CsrWindow.DataDword = aci ? KOR_PARVOX_WINDOW_DATA_TQK : KOR_PARVOX_WINDOW_DATA_TQE;
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context != nullptr && context->WindowReady == 0) {
        // Initialised once per context: the release destroys it once.
        KorInitializeMutex(&adapter->CsrWindow.Mutex);
        context->WindowReady = 1;
    }
    return KOR_SUCCESS;
}

// Configures the window as a side effect, and the adapter keeps that record even when a later
// check answers false.
bool _KorParvoxIsPciCsrAccessSupported(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
    if (_KorParvoxConfigureCsrPciWindow(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Access to CSR vis I/O PCI is not supported for this device\n");
        return false;
    }
    // Needs no null check, because the configuration above has already validated the handle.
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // The window is written through configuration space: where the host refuses configuration
    // writes (base-driver mode) it cannot work, whatever the generation.
    const KOR_STATUS writable = KorWritePciConfig32(adapter->Location, adapter->CsrWindow.AddressDword, 0);
    if (writable != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_INIT, "CSR via PCI I/O: configuration writes refused #%08x\n", writable);
        return false;
    }
    // For these generations an accepted configuration write is enough; the EEPROM read register is
    // probed only on the others.
    if (_KorParvoxIsAciGeneration(adapter->MacType)) {
        return true;
    }
    _KorParvoxLogSet(kProbeFirstValue);
    KOR_STATUS status = _KorParvoxWrite(adapter, PARVOX_EERD, kProbeFirstValue);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", status);
        return false;
    }
    // Starts at 0, whose low bits fail the probe too.
    uint32_t value = 0;
    status = _KorParvoxRead(adapter, PARVOX_EERD, &value);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
    if (!_KorParvoxProbeGood(status, value)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", value);
        return false;
    }
    // The second value is built from the upper half of the first answer: 0x00400002 gives 0x40 * 4
    // + 8 = 0x108, and with bit 0 set 0x109. The second round thus depends on data that came back
    // through the first.
    const uint32_t second = (((value >> 16) * 4) + 8) | 1;
    _KorParvoxLogSet(second);
    status = _KorParvoxWrite(adapter, PARVOX_EERD, second);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", status);
        return false;
    }
    status = _KorParvoxRead(adapter, PARVOX_EERD, &value);
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
    // Both rounds must pass before register access this way is reported as supported.
    if (_KorParvoxProbeGood(status, value)) {
        return true;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", value);
    return false;
}
