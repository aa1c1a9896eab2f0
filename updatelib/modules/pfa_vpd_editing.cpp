// The EEPROM map's VPD records applied to the VPD held in a dual-bank adapter's PFA after an
// NVM update: OVERWRITE fields come from the new image's VPD (or the whole of it for ALL),
// PRESERVE fields from the adapter's own VPD; the result, laid out by the VPD library (so its
// lengths and RV checksum stay right), goes into the adapter's VPD TLV.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"
#include "vpd/vem_vpd.h"

namespace {

// The VPD TLV of a PFA copy (searched over the whole copy) or of an image range, parsed. A
// blank VPD warns and gives VPD_BLANK; another parse failure is traced.
VEM_STATUS _VemPfaVpdReadTlv(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, uint16_t type,
                             VEM_TLV_RECORD* record) {
    record->Type = type;
    record->Length = 0;
    record->Data = nullptr;
    const VEM_STATUS status = _VemReadTlvFromBuffer(image, first, end, record);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadTlvFromBuffer error", status);
    }
    return status;
}

VPD_STATUS _VemPfaVpdLoad(const VEM_TLV_RECORD* record, VPD_BUFFER* vpd) {
    const VPD_STATUS loaded = LoadVPDFromBuffer(record->Data, record->Length, vpd);
    if (loaded == VPD_BLANK) {
        VemLogMessage(VEM_LOG_WARNING, "VPD module is blank. Can't modify VPD fields.\n");
    } else if (loaded != VPD_SUCCESS) {
        VEM_TRACE_FAILURE("LoadVPDFromBuffer error", loaded);
    }
    return loaded;
}

// 0 for a loaded VPD; a blank one ends the edit with 0 (after the warning), any other parse
// failure with 8.
VEM_STATUS _VemPfaVpdLoadStatus(VPD_STATUS loaded, bool* stop) {
    *stop = loaded != VPD_SUCCESS;
    if (loaded == VPD_SUCCESS || loaded == VPD_BLANK) {
        return VEM_SUCCESS;
    }
    return VEM_DEVICE_ERROR;
}

}  // namespace

VEM_STATUS _VemModifyVpdFlat(VEM_DEVICE* device, const VEM_LIST* map, const VEM_IMAGE_HANDLE* adapterPfa,
                             VEM_IMAGE_HANDLE* newImage, const VEM_IMAGE_HANDLE* targetPfa) {
    if (device == nullptr || adapterPfa == nullptr || newImage == nullptr || targetPfa == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemInstallVpdLibrary();
    VEM_NVMMAP_VPD* overwrite = nullptr;
    VEM_NVMMAP_VPD* preserve = nullptr;
    uint32_t overwriteCount = 0;
    uint32_t preserveCount = 0;
    VEM_STATUS status = _VemGetVpdWordsFromList(map, VEM_NVMMAP_ID_OVERWRITE, &overwrite, &overwriteCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdWordsFromList error", status);
        return status;
    }
    status = _VemGetVpdWordsFromList(map, VEM_NVMMAP_ID_PRESERVE, &preserve, &preserveCount);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdWordsFromList error", status);
        KOR_FREE(overwrite);
        return status;
    }
    if (overwriteCount == 0 && preserveCount == 0) {
        return VEM_SUCCESS;
    }
    const uint16_t vpdType = device->Pfa.VpdTlvType;
    VEM_TLV_RECORD adapterRecord = {};
    VEM_TLV_RECORD imageRecord = {};
    VEM_TLV_RECORD targetRecord = {};
    auto* adapterVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    auto* imageVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    auto* targetVpd = static_cast<VPD_BUFFER*>(KOR_ALLOCATE(sizeof(VPD_BUFFER)));
    bool stop = false;
    // An offset slot 19 leaves as it is names no VPD: the image's PFA is empty.
    constexpr uint32_t kNoOffset = UINT32_MAX;
    uint32_t vpdOffset = kNoOffset;
    uint16_t vpdLength = 0;
    bool takeImage = false;
    uint32_t saved = 0;

    if (adapterVpd == nullptr || imageVpd == nullptr || targetVpd == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        status = VEM_STATUS_NO_MEMORY;
        goto done;
    }
    // The adapter's VPD, from its PFA copy.
    status = _VemPfaVpdReadTlv(adapterPfa, 1, adapterPfa->PayloadSize, vpdType, &adapterRecord);
    if (status != VEM_SUCCESS) {
        goto done;
    }
    status = _VemPfaVpdLoadStatus(_VemPfaVpdLoad(&adapterRecord, adapterVpd), &stop);
    if (stop) {
        goto done;
    }
    // The new image's VPD.
    status = _VemGetVpdOffsetFromBuffer(device, newImage, &vpdOffset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetVpdOffsetFromBuffer error", status);
        goto done;
    }
    if (vpdOffset == kNoOffset) {
        VemDebugTrace("_VemGetImageValue16 error\n");
        goto done;  // no PFA in the image: nothing to take
    }
    status = _VemGetImageValue16(newImage, vpdOffset + 1, &vpdLength);
    if (status != VEM_SUCCESS || vpdLength == 0) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        goto done;
    }
    status = _VemPfaVpdReadTlv(newImage, vpdOffset, vpdOffset + vpdLength + 2u, vpdType, &imageRecord);
    if (status != VEM_SUCCESS) {
        goto done;
    }
    status = _VemPfaVpdLoadStatus(_VemPfaVpdLoad(&imageRecord, imageVpd), &stop);
    if (stop) {
        goto done;
    }
    // The target: the image's VPD whole when a record asks for ALL, else the target PFA's.
    for (uint32_t i = 0; i < overwriteCount; ++i) {
        takeImage = takeImage || overwrite[i].Access == VEM_VPD_ALL;
    }
    if (takeImage) {
        memcpy(targetVpd, imageVpd, sizeof(VPD_BUFFER));
    } else {
        status = _VemPfaVpdReadTlv(targetPfa, 1, targetPfa->PayloadSize, vpdType, &targetRecord);
        if (status != VEM_SUCCESS) {
            goto done;
        }
        status = _VemPfaVpdLoadStatus(_VemPfaVpdLoad(&targetRecord, targetVpd), &stop);
        if (stop) {
            goto done;
        }
    }
    for (uint32_t i = 0; i < overwriteCount && status == VEM_SUCCESS; ++i) {
        status = _VemModifyVpd(&overwrite[i], overwrite[i].Text, targetVpd, imageVpd);
    }
    for (uint32_t i = 0; i < preserveCount && status == VEM_SUCCESS; ++i) {
        status = _VemModifyVpd(&preserve[i], preserve[i].Text, targetVpd, adapterVpd);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemModifyVpd error", status);
        goto done;
    }
    // The edited VPD in the image TLV's words, then that TLV onto the adapter's.
    memset(imageRecord.Data, 0, (size_t)imageRecord.Length * 2u);
    saved = imageRecord.Length;
    {
        const VPD_STATUS laid = SaveVPDToArray(targetVpd, imageRecord.Data, &saved);
        if (laid != VPD_SUCCESS) {
            VEM_TRACE_FAILURE("SaveVPDToArray error", laid);
            status = VEM_DEVICE_ERROR;
            goto done;
        }
    }
    status = _VemWriteTlv(device, device->Pfa.Start + 1u, device->Pfa.Start + device->Pfa.Length, &imageRecord);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemWriteTlv error", status);
    }
done:
    _VemFreeTlvRecord(&adapterRecord);
    _VemFreeTlvRecord(&imageRecord);
    _VemFreeTlvRecord(&targetRecord);
    KOR_FREE(adapterVpd);
    KOR_FREE(imageVpd);
    KOR_FREE(targetVpd);
    KOR_FREE(overwrite);
    KOR_FREE(preserve);
    return status;
}
