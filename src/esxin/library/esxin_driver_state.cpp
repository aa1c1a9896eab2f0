// NOTE TO ostooldrv (from the lead): this file is yours now. Delete each interim answer below as
// its real implementation lands in your files, and delete the file when it is empty. Remove this note.
// Interim answers of the entries that the driver code calls but that are built with the tool
// kernel driver, the legacy character-device path and the PCI configuration reads. Each
// answers as a host without that path would, so that driverless start-up, the native base
// drivers and the host commands work on their own. They are replaced when those paths land.
#include <cerrno>

#include "esxin_os_status.h"
#include "kor_os_host.h"

// ---- Tool kernel driver: not installed ----------------------------------------------------
bool KorIsZtDriverFilePresent() { return false; }
bool KorIsZtDriverLoaded() { return false; }
bool _KorIsZtDriverVersionCorrect() { return false; }

KOR_STATUS KorGetDriverVersion(char* text) {
    if (text != nullptr) {
        text[0] = '\0';
    }
    return KOR_OS_ZT_DRIVER_NOT_LOADED;
}

KOR_STATUS KorInitializeZtDriverConnection(bool /*acceptAnyVersion*/) { return KOR_OS_ZT_DRIVER_NOT_INSTALLED; }

KOR_STATUS _KorUnloadZtDriver() { return KOR_SUCCESS; }

KOR_STATUS _KorOsSpecInitializeAdapterWithZtDriver(KOR_DEVICE_LOCATION /*location*/, KOR_DEVICE* /*device*/,
                                                   KorAdapter* /*adapter*/, uint32_t /*initFlags*/) {
    return KOR_OS_ZT_DRIVER_NOT_LOADED;
}

KOR_STATUS _KorOsSpecReleaseAdapterInZtMode(KorAdapter* /*adapter*/) { return KOR_SUCCESS; }

// ---- Legacy character devices: none reachable ----------------------------------------------
KOR_STATUS _KorOsSpecConnectToLegacyBaseDriver(KorAdapter* /*adapter*/) { return KOR_OS_BASE_DRIVER_NOT_CONNECTED; }

KOR_STATUS _KorOsSpecDisconnectFromLegacyBaseDriver(KorAdapter* adapter) {
    if (adapter != nullptr) {
        adapter->ConnectionMarker = KOR_MARKER_NONE;
    }
    return KOR_SUCCESS;
}

uint32_t _KorOsSpecReadRegisterViaLegacyBaseDriver(KorAdapter* /*adapter*/, uintptr_t /*address*/,
                                                   uint32_t /*width*/) {
    return 0;
}

bool _KorOsSpecWriteRegisterViaLegacyBaseDriver(KorAdapter* /*adapter*/, uintptr_t /*address*/, uint32_t /*value*/,
                                                uint32_t /*width*/) {
    return false;
}

int _KorOsSpecLegacyNvmIoctl(int /*descriptor*/, KOR_NVM_ACCESS_RECORD* /*record*/) {
    errno = EBADF;
    return -1;
}

// ---- PCI configuration space: native base drivers only ----------------------------------------
KOR_STATUS _KorFillPciConfigSpec(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount) {
    if (location == nullptr || buffer == nullptr || dwordCount == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorOsSpecIsDriverlessMode() && location->Native != 0) {
        return _KorOsSpecReadPciDeviceFromBaseDriver(location, buffer, dwordCount);
    }
    return KOR_OS_NOT_IMPLEMENTED;
}
