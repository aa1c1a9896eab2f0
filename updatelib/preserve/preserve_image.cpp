// The whole preservation step of an image build, done on a working copy of the image that
// replaces the caller's only when every step succeeded.
#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"
#include "vpd/vem_vpd.h"

namespace {

VEM_STATUS _VemPreserveSteps(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* original, VEM_IMAGE_HANDLE* work,
                             const VEM_LIST* map) {
    VEM_STATUS status = _VemValidateNvmStructureVersion(device, original);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateNvmStructureVersion error", status);
        return status;
    }
    // This device's own copy of the rules: marks made while preserving stay with it.
    VEM_PRESERVE_ARRAY imageRules = {};
    VEM_PRESERVE_ARRAY deviceRules = {};
    uint32_t imageCount = 0;
    uint32_t deviceCount = 0;
    status = _VemGetNvmPreserveArray(device, original, &imageRules, &imageCount, &deviceRules, &deviceCount);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmPreserveArray error", status);
        return status;
    }
    if (imageCount != 0) {
        status = _VemPreserveNvm(device, work, imageRules.Records, imageCount, deviceRules.Records, deviceCount);
    }
    _VemFreeNvmArrays(&imageRules, &deviceRules);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
        return status;
    }
    if (map != nullptr) {
        VEM_NVM_LOCATION* mapRules = nullptr;
        uint32_t mapCount = 0;
        status = _VemGetEepromOffsetsFromList(map, VEM_NVMMAP_ID_PRESERVE, &mapRules, &mapCount);
        if (status == VEM_STATUS_SUCCESS && mapCount != 0) {
            status = _VemPreserveNvm(device, work, mapRules, mapCount, nullptr, 0);
        }
        KOR_FREE(mapRules);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
            return status;
        }
        status = _VemOverwriteNvm(device, map, original, work);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemOverwriteNvm error", status);
            return status;
        }
    }
    const VEM_NVM_LOCATION* crc = nullptr;
    uint32_t crcCount = 0;
    status = _VemGetDefaultCrcCalculationArray(device, original, &crc, &crcCount);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemCalculateNvmCrc(device, work, crc, crcCount);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCalculateNvmCrc error", status);
    }
    return status;
}

}  // namespace

VEM_STATUS VemPreserveImage(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const VEM_LIST* map,
                            VEM_PRESERVE_REPORT* report) {
    if (device == nullptr || device->Ops == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemInstallVpdLibrary();  // the VPD rules measure the VPD with the VPD library
    const uint32_t bytes = _VemGetImageByteSize(image);
    if (bytes == 0) {
        VEM_TRACE_FAILURE("Image kind not usable for preservation", VEM_PRESERVE_IMAGE_KIND);
        return VEM_PRESERVE_IMAGE_KIND;
    }
    // A handle whose image would reach past its own buffer (a size in the wrong unit) is
    // refused before any word of it is read.
    if (image->Buffer != nullptr &&
        (image->Payload < image->Buffer || (uint64_t)(image->Payload - image->Buffer) + bytes > image->BufferSize)) {
        VEM_TRACE_FAILURE("Image exceeds its buffer", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    auto* copy = static_cast<uint8_t*>(KOR_ALLOCATE(bytes));
    if (copy == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(copy, image->Payload, bytes);
    VEM_IMAGE_HANDLE work = *image;
    work.Buffer = copy;
    work.BufferSize = bytes;
    work.Payload = copy;
    VEM_NVM_SOURCE source = *device;
    source.Report = report;
    const VEM_STATUS status = _VemPreserveSteps(&source, image, &work, map);
    // The result goes into the image itself: a handle on a file's shared bytes first gets a
    // copy of its own, which leaves the bytes of other holders as they were.
    VEM_STATUS result = status;
    if (result == VEM_STATUS_SUCCESS && (result = _VemMakeImageHandleWritable(image)) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemMakeImageHandleWritable error", result);
    }
    if (result == VEM_STATUS_SUCCESS) {
        memcpy(image->Payload, copy, bytes);
    }
    if (report != nullptr) {
        VemTracePreserveReport(report);
    }
    KOR_FREE(copy);
    return result;
}

VEM_STATUS VemPreserveImageWithMapFile(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const char* mapPath,
                                       VEM_PRESERVE_REPORT* report) {
    if (mapPath == nullptr || mapPath[0] == '\0') {
        return VemPreserveImage(device, image, nullptr, report);
    }
    VEM_LIST map;
    VemListInitialize(&map);
    VEM_STATUS status = _VemReadNvmMapFile(mapPath, &map);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
        VemLogMessage(VEM_LOG_ERROR, "\tEEPROM map read incorrectly. Skipping update.\n");
        _VemFreeNvmMapList(&map);
        return status;
    }
    status = VemPreserveImage(device, image, &map, report);
    _VemFreeNvmMapList(&map);
    return status;
}
