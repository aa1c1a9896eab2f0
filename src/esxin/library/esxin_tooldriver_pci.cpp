// The tool kernel driver's PCI requests: the host's function list and configuration-space
// reads and writes of one function.
#include <cstring>

#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"

namespace {

constexpr uint64_t KOR_ZT_PCI_COUNT = 1;
constexpr uint64_t KOR_ZT_PCI_LIST = 2;
constexpr uint64_t KOR_ZT_PCI_READ_SPACE = 3;
constexpr uint64_t KOR_ZT_PCI_READ_DWORD = 4;
constexpr uint64_t KOR_ZT_PCI_WRITE_DWORD = 5;
constexpr uint64_t KOR_ZT_PCI_WRITE_MASKED = 6;

// Most locations one list request carries, and most dwords one space read returns.
constexpr uint32_t KOR_ZT_LIST_MAX = 255;
constexpr uint32_t KOR_ZT_SPACE_DWORDS = 64;

constexpr uint32_t KOR_ZT_PCI_STATUS = 16;
constexpr uint32_t KOR_ZT_PCI_LOCATION = 24;
constexpr uint32_t KOR_ZT_PCI_INDEX = 40;
constexpr uint32_t KOR_ZT_PCI_VALUE = 44;

// The request's own status; a request that never reached the driver answers the delivery's
// failure instead of the zero the record was cleared to.
KOR_STATUS _KorZtPciResult(KOR_STATUS delivery, const KOR_ZT_DRIVER_REQUEST* r) {
    return delivery != KOR_SUCCESS ? delivery : KorZtGet<uint32_t>(r, KOR_ZT_PCI_STATUS);
}

}  // namespace

uint16_t _KorOsSpecZtGetDeviceCount() {
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_COUNT, 2);
    if (_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request) != KOR_SUCCESS) {
        return 0;
    }
    return KorZtGet<uint16_t>(&request, 16);
}

KOR_STATUS _KorOsSpecZtReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (locations == nullptr) {
        *count = _KorOsSpecZtGetDeviceCount();
        return KOR_SUCCESS;
    }
    const uint32_t asked = *count > KOR_ZT_LIST_MAX ? KOR_ZT_LIST_MAX : *count;
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_LIST, 4088);
    KorZtPut<uint16_t>(&request, 20, (uint16_t)asked);
    const KOR_STATUS status = _KorZtPciResult(_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request), &request);
    if (status != KOR_SUCCESS) {
        *count = 0;
        return status;
    }
    const uint32_t returned = KorZtGet<uint16_t>(&request, 20);
    const uint32_t kept = returned < asked ? returned : asked;
    for (uint32_t i = 0; i < kept; ++i) {
        KorZtGetBytes(&request, 24 + i * (uint32_t)sizeof(KOR_DEVICE_LOCATION), &locations[i],
                      sizeof(KOR_DEVICE_LOCATION));
    }
    *count = (uint16_t)kept;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecZtReadPciConfig(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount) {
    if (location == nullptr || buffer == nullptr || dwordCount == 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t asked = dwordCount > KOR_ZT_SPACE_DWORDS ? KOR_ZT_SPACE_DWORDS : dwordCount;
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_READ_SPACE, 288);
    KorZtPutLocation(&request, KOR_ZT_PCI_LOCATION, *location);
    KorZtPut<uint32_t>(&request, KOR_ZT_PCI_INDEX, asked);
    const KOR_STATUS status = _KorZtPciResult(_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request), &request);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: configuration read of %02x:%02x.%x failed: 0x%X\n", __func__,
                      location->Bus, KorLocationDevice(*location), KorLocationFunction(*location), status);
        return status;
    }
    KorZtGetBytes(&request, KOR_ZT_PCI_VALUE, buffer, asked * sizeof(uint32_t));
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecZtReadPciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t* value) {
    if (location == nullptr || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_READ_DWORD, 32);
    KorZtPutLocation(&request, KOR_ZT_PCI_LOCATION, *location);
    KorZtPut<uint32_t>(&request, KOR_ZT_PCI_INDEX, index);
    const KOR_STATUS status = _KorZtPciResult(_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request), &request);
    // The driver stores 0xFFFFFFFF on failure; an undelivered request gives the same.
    *value = status == KOR_SUCCESS ? KorZtGet<uint32_t>(&request, KOR_ZT_PCI_VALUE) : 0xFFFFFFFFu;
    return status;
}

KOR_STATUS _KorOsSpecZtWritePciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t value) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_WRITE_DWORD, 32);
    KorZtPutLocation(&request, KOR_ZT_PCI_LOCATION, *location);
    KorZtPut<uint32_t>(&request, KOR_ZT_PCI_INDEX, index);
    KorZtPut<uint32_t>(&request, KOR_ZT_PCI_VALUE, value);
    return _KorZtPciResult(_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request), &request);
}

KOR_STATUS _KorOsSpecZtWritePciConfigMasked(const KOR_DEVICE_LOCATION* location, uint32_t index, uint8_t byteEnable,
                                            uint32_t value) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, KOR_ZT_PCI_WRITE_MASKED, 40);
    KorZtPutLocation(&request, KOR_ZT_PCI_LOCATION, *location);
    KorZtPut<uint32_t>(&request, KOR_ZT_PCI_INDEX, index);
    KorZtPut<uint8_t>(&request, 44, byteEnable);
    KorZtPut<uint32_t>(&request, 48, value);
    return _KorZtPciResult(_KorZtInvoke(KOR_ZT_CALLBACK_PCI, &request), &request);
}
