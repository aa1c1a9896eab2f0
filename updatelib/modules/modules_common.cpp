// Helpers the netlist and GFID files share.
#include "images/vem_images.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "modules/modules_internal.h"

VEM_STATUS _VemModulesLoadFile(const char* path, uint8_t** buffer, uint32_t* length) {
    uint32_t size = 0;
    VEM_STATUS status = _VemReadImageFromBin(path, nullptr, &size);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromBin error", status);
        return status;
    }
    uint8_t* data = (uint8_t*)KOR_ALLOCATE(size == 0 ? 1 : size);
    if (data == nullptr) {
        VEM_TRACE_FAILURE("KOR_ALLOCATE error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    if (size != 0 && (status = _VemReadImageFromBin(path, data, &size)) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromBin error", status);
        KOR_FREE(data);
        return status;
    }
    *buffer = data;
    *length = size;
    return VEM_STATUS_SUCCESS;
}

uint32_t _VemModulesPointerWords(uint16_t word) {
    return (word & 0x8000) != 0 ? (uint32_t)(word & 0x7FFF) * 2048u : word;
}

int _VemCompareNetlistVersions(const VEM_DEVICE_NETLIST_ID& image, const VEM_DEVICE_NETLIST_ID& device) {
    const uint32_t i[] = {image.Major, image.Minor, image.CustVersion, image.Revision};
    const uint32_t d[] = {device.Major, device.Minor, device.CustVersion, device.Revision};
    for (uint32_t k = 0; k < 4; k++) {
        if (i[k] != d[k]) {
            return i[k] > d[k] ? 1 : -1;
        }
    }
    return 0;
}
