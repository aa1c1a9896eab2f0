// The preservation engine: the generic masked copy of one pair of records, the main loop over
// a rule array, and the parameter mode that turns the rules into direct word ranges for the
// verification.
#include <cstring>

#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

void _VemNoteOutcome(const VEM_NVM_SOURCE* device, uint32_t id, uint32_t outcome, VEM_STATUS status,
                     const VEM_NVM_OFFSET* imageOffset, const VEM_NVM_OFFSET* deviceOffset, uint32_t size) {
    if (device == nullptr || device->Report == nullptr) {
        return;
    }
    VEM_PRESERVE_ENTRY entry = {};
    entry.Id = id;
    entry.Outcome = outcome;
    entry.Status = status;
    if (imageOffset != nullptr) {
        entry.ImageOffset = *imageOffset;
    }
    if (deviceOffset != nullptr) {
        entry.DeviceOffset = *deviceOffset;
    }
    entry.Size = size;
    VemListAddItemData(&device->Report->Entries, &entry, sizeof(entry));
}

uint32_t _VemReportCount(const VEM_NVM_SOURCE* device) {
    return (device != nullptr && device->Report != nullptr) ? VemListGetCount(&device->Report->Entries) : 0;
}

bool _VemIsParameterMode(const VEM_NVM_LOCATION* imageRecord, const VEM_NVM_LOCATION* deviceRecord) {
    return imageRecord != nullptr && deviceRecord != nullptr &&
           (imageRecord->Attribute & VEM_PRESERVE_ATTR_GET_PARAMETERS) != 0 &&
           (deviceRecord->Attribute & VEM_PRESERVE_ATTR_GET_PARAMETERS) != 0;
}

VEM_STATUS _VemPreserveNvmRecord(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET imageOffset = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &imageOffset, *imageRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Image NVM location (%d: 0x%04X 0x%04X 0x%04X) is not used. Skipping.\n", imageRecord->Type,
                      imageRecord->Offset1, imageRecord->Offset2, imageRecord->Offset3);
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT_NOT_USED, 0, nullptr, nullptr, 0);
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    VEM_NVM_OFFSET deviceOffset = {};
    status = _VemGetNvmLocation(device, &deviceOffset, *deviceRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not used. Skipping.\n", deviceRecord->Offset1,
                      deviceRecord->Offset2, deviceRecord->Offset3);
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT_NOT_USED, 0, nullptr, nullptr, 0);
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    if (deviceRecord->Size == 0) {
        VemDebugTrace("Skipping preserve:: Id: %d, Device: Offset=0x%X, Size=%d [0x%X]; Buffer: Offset=0x%X, Size=%d "
                      "[0x%X]\n",
                      imageRecord->Id, deviceOffset.Offset, 0, deviceRecord->Mask, imageOffset.Offset, 0,
                      imageRecord->Mask);
        return VEM_STATUS_SUCCESS;
    }
    VEM_IMAGE_HANDLE region = {};
    status = _VemReadNvmBuffer(device, deviceOffset, deviceRecord->Size, &region);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmBuffer error", status);
        return status;
    }
    if (_VemIsParameterMode(imageRecord, deviceRecord)) {
        imageRecord->Type = VEM_LOCATION_DIRECT;
        imageRecord->Offset1 = imageOffset.Offset;
        deviceRecord->Type = VEM_LOCATION_DIRECT;
        deviceRecord->Offset1 = deviceOffset.Offset;
        _VemFreeImageData(&region);
        return VEM_STATUS_SUCCESS;
    }
    VemDebugTrace("Preserve:: Id: %d, Device: Offset=0x%X, Size=%d [0x%X]; Buffer: Offset=0x%X, Size=%d [0x%X]\n",
                  imageRecord->Id, deviceOffset.Offset, deviceRecord->Size, deviceRecord->Mask, imageOffset.Offset,
                  imageRecord->Size, imageRecord->Mask);
    const bool imageBytes = imageRecord->Type == VEM_LOCATION_FLASH_BYTE || imageRecord->Type == VEM_LOCATION_FLASH_24;
    const bool deviceBytes =
        deviceRecord->Type == VEM_LOCATION_FLASH_BYTE || deviceRecord->Type == VEM_LOCATION_FLASH_24;
    if (imageBytes != deviceBytes) {
        VEM_TRACE_FAILURE("Passed incorrect image alignment - error", VEM_STATUS_BAD_PARAMETER);
        _VemFreeImageData(&region);
        return VEM_STATUS_BAD_PARAMETER;
    }
    const uint32_t count = imageRecord->Size < deviceRecord->Size ? imageRecord->Size : deviceRecord->Size;
    // The whole run must fit in the image before the first unit is written, so that a
    // refused item leaves no part of itself behind.
    const uint64_t imageUnits = imageBytes ? _VemGetImageByteSize(image) : _VemGetImageByteSize(image) / 2;
    if ((uint64_t)imageOffset.Offset + count > imageUnits) {
        VEM_TRACE_FAILURE("Preserved region exceeds the image", VEM_STATUS_OUT_OF_RANGE);
        _VemFreeImageData(&region);
        return VEM_STATUS_OUT_OF_RANGE;
    }
    for (uint32_t i = 0; i < count && status == VEM_STATUS_SUCCESS; ++i) {
        if (imageBytes) {
            const uint8_t mask = (uint8_t)(imageRecord->Mask & 0xFF);
            const VEM_NVM_OFFSET at = {VEM_OFFSET_BYTE, imageOffset.Offset + i};
            uint8_t old = 0;
            uint8_t fresh = 0;
            status = _VemGetImageValue8(image, at, &old);
            if (status == VEM_STATUS_SUCCESS) {
                status = _VemGetImageValue8(&region, VEM_NVM_OFFSET{VEM_OFFSET_BYTE, i}, &fresh);
            }
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGetImageValue8 error", status);
                break;
            }
            status = _VemSetImageValue8(image, at, (uint8_t)((fresh & mask) | (old & ~mask)));
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue8 error", status);
            }
        } else {
            const uint16_t mask = imageRecord->Mask;
            uint16_t old = 0;
            uint16_t fresh = 0;
            status = _VemGetImageValue16(image, imageOffset.Offset + i, &old);
            if (status == VEM_STATUS_SUCCESS) {
                status = _VemGetImageValue16(&region, i, &fresh);
            }
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
                break;
            }
            status = _VemSetImageValue16(image, imageOffset.Offset + i, (uint16_t)((fresh & mask) | (old & ~mask)));
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            }
        }
    }
    _VemFreeImageData(&region);
    if (status == VEM_STATUS_SUCCESS) {
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT, 0, &imageOffset, &deviceOffset, count);
    }
    return status;
}

VEM_STATUS _VemPreserveNvm(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageArray,
                           uint32_t imageCount, VEM_NVM_LOCATION* deviceArray, uint32_t deviceCount) {
    if (image == nullptr || image->Payload == nullptr || image->PayloadSize == 0) {
        VEM_TRACE_FAILURE("Invalid parameters.", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (imageArray == nullptr) {
        VemDebugTrace("No ImagePreserveArray specified.\n");
        return VEM_STATUS_SUCCESS;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    for (uint32_t i = 0; i < imageCount; ++i) {
        VEM_NVM_LOCATION* record = &imageArray[i];
        if ((record->Attribute & VEM_PRESERVE_ATTR_DO_NOT_PRESERVE) != 0) {
            VemDebugTrace("Do not preserve: Id=%d, Offset1=0x%X, Offset2=0x%X, Offset3=0x%X, Size=%d\n", record->Id,
                          record->Offset1, record->Offset2, record->Offset3, record->Size);
            _VemNoteOutcome(device, record->Id, VEM_KEPT_MARKED, 0, nullptr, nullptr, 0);
            continue;
        }
        VEM_NVM_LOCATION* pair = record;
        if (deviceArray != nullptr) {
            pair = nullptr;
            for (uint32_t j = 0; j < deviceCount; ++j) {
                if (deviceArray[j].Id == record->Id && deviceArray[j].Size == record->Size) {
                    pair = &deviceArray[j];
                    break;
                }
            }
            if (pair == nullptr) {
                VemDebugTrace("Not found Preserve Record: Id=%d, Offset1=0x%X, Offset2=0x%X, Offset3=0x%X, Size=%d\n",
                              record->Id, record->Offset1, record->Offset2, record->Offset3, record->Size);
                _VemNoteOutcome(device, record->Id, VEM_KEPT_NO_PAIR, 0, nullptr, nullptr, 0);
                continue;
            }
        }
        const uint32_t before = _VemReportCount(device);
        VEM_STATUS status = VEM_STATUS_SUCCESS;
        if (record->PreserveFunction != nullptr) {
            status = record->PreserveFunction(device, image, record, pair);
            if (status == VEM_PRESERVE_SIZES_DIFFER) {
                VemDebugTrace("Skipping module preservation (Module Id: %d). Module size for buffer and device "
                              "differ.\n",
                              record->Id);
            } else if (status == VEM_PRESERVE_SKIPPED) {
                VemDebugTrace("Skipping module preservation (Module Id: %d).\n", record->Id);
            } else if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("PreservedWords.Function error", status);
            }
        } else {
            status = _VemPreserveNvmRecord(device, image, record, pair);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
            }
        }
        if (status == VEM_PRESERVE_SIZES_DIFFER || status == VEM_PRESERVE_SKIPPED) {
            _VemNoteOutcome(device, record->Id, VEM_KEPT_SKIPPED, status, nullptr, nullptr, 0);
        } else if (status != VEM_STATUS_SUCCESS) {
            _VemNoteOutcome(device, record->Id, VEM_KEPT_FAILED, status, nullptr, nullptr, 0);
            result = status;
        } else if (_VemReportCount(device) == before) {
            _VemNoteOutcome(device, record->Id, VEM_KEPT_SKIPPED, 0, nullptr, nullptr, 0);
        }
    }
    return result;
}

VEM_STATUS _VemGetModulesVerificationParameters(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                                VEM_NVM_LOCATION* deviceArray, VEM_NVM_LOCATION* imageArray,
                                                uint32_t count) {
    if (image == nullptr || image->Payload == nullptr || image->PayloadSize == 0) {
        VEM_TRACE_FAILURE("Invalid parameters.", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (deviceArray == nullptr || count == 0) {
        VemDebugTrace("ExcludedArray is empty.\n");
        return VEM_STATUS_SUCCESS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        VEM_NVM_LOCATION* side = deviceArray + i;
        if (imageArray != nullptr && (imageArray[i].Attribute & VEM_PRESERVE_ATTR_GET_PARAMETERS) != 0) {
            side = imageArray + i;
        }
        if (deviceArray[i].PreserveFunction != nullptr) {
            const VEM_STATUS status = deviceArray[i].PreserveFunction(device, image, side, deviceArray + i);
            if (status != VEM_STATUS_SUCCESS && status != VEM_PRESERVE_SIZES_DIFFER) {
                VEM_TRACE_FAILURE("PreservedWords.Function error", status);
                return status;
            }
        } else {
            const VEM_STATUS status = _VemPreserveNvmRecord(device, image, side, deviceArray + i);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
                return status;
            }
        }
    }
    return VEM_STATUS_SUCCESS;
}
