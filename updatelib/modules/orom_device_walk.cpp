// The option-ROM components found by walking the chain of images in the flash itself (for
// limited flash access, where the area is not read whole): their types, versions, the combo
// they make and the CIVD record.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "zor.h"

namespace {

constexpr uint32_t kVemCivdNameWords = 32;
constexpr uint32_t kVemCivdNameMax = 31;

bool _VemRead8(KOR_ADAPTER_HANDLE adapter, uint64_t at, uint8_t* value) {
    return at <= 0xFFFFFFFFull && KorReadFlash8(adapter, (uint32_t)at, value) == KOR_SUCCESS;
}
bool _VemRead16(KOR_ADAPTER_HANDLE adapter, uint64_t at, uint16_t* value) {
    uint8_t lo = 0, hi = 0;
    if (!_VemRead8(adapter, at, &lo) || !_VemRead8(adapter, at + 1, &hi)) {
        return false;
    }
    *value = (uint16_t)(lo | hi << 8);
    return true;
}
bool _VemRead32(KOR_ADAPTER_HANDLE adapter, uint64_t at, uint32_t* value) {
    uint16_t lo = 0, hi = 0;
    if (!_VemRead16(adapter, at, &lo) || !_VemRead16(adapter, at + 2, &hi)) {
        return false;
    }
    *value = (uint32_t)lo | (uint32_t)hi << 16;
    return true;
}

// The type a kind signature at byte 8 names; 0 for none.
uint32_t _VemTypeFromSignature(const uint8_t kind[6]) {
    struct Kind {
        const char* Text;
        uint32_t Length;
        uint32_t Type;
    };
    static constexpr Kind kKinds[] = {{"$LDR", 4, ZOR_IMAGE_CLP_LOADER},  {"$CLP", 4, ZOR_IMAGE_CLP},
                                      {"$OCD", 4, ZOR_IMAGE_OCD},         {"$iSCSI", 6, ZOR_IMAGE_ISCSI},
                                      {"$ISE", 4, ZOR_IMAGE_ISCSI_SETUP}, {"$SC40", 5, ZOR_IMAGE_40G_INTERFACE},
                                      {"$iFCoE", 6, ZOR_IMAGE_FCOE}};
    for (const Kind& k : kKinds) {
        if (memcmp(kind, k.Text, k.Length) == 0) {
            return k.Type;
        }
    }
    return 0;
}

// The EFI marks at byte 4 of an image: the EFI signature, or (as some images carry) the
// machine type of an x64 or AArch64 driver.
bool _VemIsEfiMark(uint32_t word) {
    return word == ZOR_EFI_SIGNATURE || word == ZOR_EFI_MACHINE_X64 || word == ZOR_EFI_MACHINE_AARCH64;
}

// The type of the image at `at`; 0 when it has none the walk knows. false on a read failure.
bool _VemDeviceImageType(KOR_ADAPTER_HANDLE adapter, uint32_t at, uint32_t* type) {
    uint8_t kind[6] = {};
    for (uint32_t i = 0; i < 6; ++i) {
        if (!_VemRead8(adapter, (uint64_t)at + ZOR_HDR_KIND + i, &kind[i])) {
            return false;
        }
    }
    *type = _VemTypeFromSignature(kind);
    if (*type != 0) {
        return true;
    }
    uint32_t mark = 0;
    if (!_VemRead32(adapter, (uint64_t)at + ZOR_HDR_EFI_SIGNATURE, &mark)) {
        return false;
    }
    if (_VemIsEfiMark(mark)) {
        *type = ZOR_IMAGE_UEFI_X64;
        return true;
    }
    bool pxe = false;
    if (_VemCheckIfOromComponentIsPxe(adapter, at, &pxe) != VEM_SUCCESS) {
        return false;
    }
    if (pxe) {
        *type = ZOR_IMAGE_PXE;
        return true;
    }
    uint16_t pcir = 0;
    uint8_t codeType = 0;
    if (!_VemRead16(adapter, (uint64_t)at + ZOR_HDR_PCIR_OFFSET, &pcir) ||
        !_VemRead8(adapter, (uint64_t)at + pcir + ZOR_PCIR_CODE_TYPE, &codeType)) {
        return false;
    }
    *type = codeType == ZOR_CODE_TYPE_FCODE ? ZOR_IMAGE_FCODE : 0;
    return true;
}

// The span of the image at `at` (PCIR length x 512); false on a read failure.
bool _VemDeviceImageSpan(KOR_ADAPTER_HANDLE adapter, uint32_t at, uint32_t* span) {
    uint16_t pcir = 0;
    uint16_t units = 0;
    if (!_VemRead16(adapter, (uint64_t)at + ZOR_HDR_PCIR_OFFSET, &pcir) ||
        !_VemRead16(adapter, (uint64_t)at + pcir + ZOR_PCIR_LENGTH, &units)) {
        return false;
    }
    *span = (uint32_t)units * ZOR_OROM_UNIT;
    return true;
}

// One image (or an image a container names) met by the walk: its type (0 for none the walk
// knows) and flash offset. A non-zero answer ends the walk with it.
typedef VEM_STATUS (*VemChainVisit)(void* context, uint32_t type, uint32_t offset);

// Walks the chain of the option-ROM area in the flash: every image, then the images its
// container header names (a loader's 40G interface image and a CLP image's iSCSI, PXE, FCoE
// and OCD images by offsets from the area's start; an iSCSI setup image's 40G interface and
// iSCSI images by offsets from itself). The walk ends at an image without 55 AA, a length of 0
// or the area's end; a failed read ends it with `readFailure`.
VEM_STATUS _VemWalkDeviceChain(KOR_ADAPTER_HANDLE adapter, uint32_t start, uint32_t area, VEM_STATUS readFailure,
                               VemChainVisit visit, void* context) {
    struct Sub {
        uint32_t Field;
        uint32_t Type;
    };
    static constexpr Sub kLoaderHead[] = {{ZOR_HDR_40G_OFFSET, ZOR_IMAGE_40G_INTERFACE}};
    static constexpr Sub kContainer[] = {{ZOR_HDR_ISCSI_OFFSET, ZOR_IMAGE_ISCSI},
                                         {ZOR_HDR_PXE_OFFSET, ZOR_IMAGE_PXE},
                                         {ZOR_HDR_FCOE_OFFSET, ZOR_IMAGE_FCOE},
                                         {ZOR_HDR_OCD_OFFSET, ZOR_IMAGE_OCD}};
    static constexpr Sub kSetup[] = {{ZOR_HDR_40G_OFFSET, ZOR_IMAGE_40G_INTERFACE},
                                     {ZOR_HDR_ISCSI_OFFSET, ZOR_IMAGE_ISCSI}};
    struct Group {
        const Sub* Subs;
        uint32_t Count;
        bool FromImage;  // offsets count from the image, else from the area's start
    };
    const uint64_t end = (uint64_t)start + area;
    for (uint64_t at = start; at < end;) {
        uint16_t signature = 0;
        uint32_t type = 0;
        if (!_VemRead16(adapter, at, &signature)) {
            return readFailure;
        }
        if (signature != ZOR_OROM_SIGNATURE) {
            return VEM_SUCCESS;
        }
        if (!_VemDeviceImageType(adapter, (uint32_t)at, &type)) {
            return readFailure;
        }
        VEM_STATUS status = visit(context, type, (uint32_t)at);
        if (status != VEM_SUCCESS) {
            return status;
        }
        Group groups[2] = {};
        if (type == ZOR_IMAGE_CLP_LOADER) {
            groups[0] = {kLoaderHead, 1, false};
        }
        if (type == ZOR_IMAGE_CLP_LOADER || type == ZOR_IMAGE_CLP) {
            groups[1] = {kContainer, 4, false};
        } else if (type == ZOR_IMAGE_ISCSI_SETUP) {
            groups[1] = {kSetup, 2, true};
        }
        for (const Group& g : groups) {
            for (uint32_t i = 0; i < g.Count; ++i) {
                uint32_t pointer = 0;
                if (!_VemRead32(adapter, at + g.Subs[i].Field, &pointer)) {
                    return readFailure;
                }
                const uint64_t sub = (g.FromImage ? at : start) + pointer;
                if (pointer != 0 && sub <= 0xFFFFFFFFull) {
                    status = visit(context, g.Subs[i].Type, (uint32_t)sub);
                    if (status != VEM_SUCCESS) {
                        return status;
                    }
                }
            }
        }
        uint32_t span = 0;
        if (!_VemDeviceImageSpan(adapter, (uint32_t)at, &span)) {
            return readFailure;
        }
        if (span == 0) {
            return VEM_SUCCESS;
        }
        at += span;
    }
    return VEM_SUCCESS;
}

// The inventory's visit: reads the component's versions and records it on the device.
VEM_STATUS _VemVisitRecord(void* context, uint32_t type, uint32_t offset) {
    VEM_DEVICE* device = static_cast<VEM_DEVICE*>(context);
    if (type == 0) {
        VemLogMessage(VEM_LOG_INFO, "Cannot recognize OROM component\n");
        return VEM_OROM_INVENTORY_ERROR;
    }
    ZOR_OROM_VERSIONS versions = {};
    VEM_STATUS status = _VemGetOromVersionsFromDevice(device, &versions, type, offset);
    if (status == VEM_SUCCESS) {
        status = _VemInventoryOromComponentOnDevice(device, type, &versions);
    }
    return status;
}

// The combo's visit: adds the type.
VEM_STATUS _VemVisitCombo(void* context, uint32_t type, uint32_t) {
    if (type != 0) {
        _ZorAddImageTypeToList(type, static_cast<uint32_t*>(context));
    }
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemCheckIfOromComponentIsPxe(KOR_ADAPTER_HANDLE adapter, uint32_t offset, bool* pxe) {
    if (pxe == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *pxe = false;
    uint16_t pointer = 0;
    uint32_t tag = 0;
    uint32_t undi = 0;
    memcpy(&undi, "UNDI", 4);
    if (!_VemRead16(adapter, (uint64_t)offset + ZOR_HDR_UNDI_OFFSET, &pointer) ||
        !_VemRead32(adapter, (uint64_t)offset + pointer, &tag)) {
        return VEM_OROM_DEVICE_ERROR;
    }
    if (tag != undi && !_VemRead32(adapter, (uint64_t)offset + 32, &tag)) {
        return VEM_OROM_DEVICE_ERROR;
    }
    *pxe = tag == undi;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetOromVersionsFromDevice(VEM_DEVICE* device, ZOR_OROM_VERSIONS* versions, uint32_t type,
                                         uint32_t offset) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (versions == nullptr || type > ZOR_IMAGE_FCODE || type == ZOR_IMAGE_INVALID || type == ZOR_IMAGE_NVM ||
        type == ZOR_IMAGE_SIGNED_NVM_HEAD) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    uint8_t* entry = versions->Entry[_ZorTranslateImageTypeToVersionIndex(type)];
    uint16_t pointer = 0;
    uint16_t v = 0;
    if (type == ZOR_IMAGE_PXE) {
        uint32_t start = 0;
        if (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS) {
            return VEM_SUCCESS;
        }
        uint8_t b[3] = {};
        if (!_VemRead16(adapter, (uint64_t)offset + ZOR_HDR_PXE_VERSION_OFFSET, &pointer) ||
            !_VemRead8(adapter, (uint64_t)offset + pointer, &b[0]) ||
            !_VemRead8(adapter, (uint64_t)offset + pointer + 1, &b[1]) ||
            !_VemRead8(adapter, (uint64_t)offset + pointer + 2, &b[2])) {
            VEM_TRACE_FAILURE("KorReadFlash8 error", VEM_OROM_INVENTORY_ERROR);
            return VEM_OROM_INVENTORY_ERROR;
        }
        v = (uint16_t)(b[0] * 4096 + b[1] * 256 + b[2]);
    } else if (type == ZOR_IMAGE_FCODE) {
        if (!_VemRead16(adapter, (uint64_t)offset + ZOR_PCIR_REVISION, &v)) {
            return VEM_OROM_INVENTORY_ERROR;
        }
        entry[1] = (uint8_t)v;
        entry[2] = (uint8_t)(v >> 8);
        return VEM_SUCCESS;
    } else {
        if (!_VemRead16(adapter, (uint64_t)offset + ZOR_HDR_PCIR_OFFSET, &pointer) ||
            !_VemRead16(adapter, (uint64_t)offset + pointer + ZOR_PCIR_REVISION, &v)) {
            VEM_TRACE_FAILURE("KorReadFlash16 error", VEM_OROM_INVENTORY_ERROR);
            return VEM_OROM_INVENTORY_ERROR;
        }
        if (type == ZOR_IMAGE_UEFI32 || type == ZOR_IMAGE_UEFI_X64 || type == ZOR_IMAGE_UEFI_AARCH64) {
            entry[0] = (uint8_t)(v >> 12);
            entry[1] = (uint8_t)((v >> 8) & 0xF);
            entry[2] = (uint8_t)(((v >> 4) & 0xF) * 10 + (v & 0xF));  // two decimal digits
            return VEM_SUCCESS;
        }
    }
    entry[0] = (uint8_t)(v >> 12);
    entry[1] = (uint8_t)((v >> 8) & 0xF);
    entry[2] = (uint8_t)v;
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryOromComponentOnDevice(VEM_DEVICE* device, uint32_t type, const ZOR_OROM_VERSIONS* versions) {
    if (device == nullptr || versions == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (type == ZOR_IMAGE_ISCSI_SETUP || type == ZOR_IMAGE_40G_INTERFACE || type == ZOR_IMAGE_SHARED_10G ||
        type == ZOR_IMAGE_SHARED_1G) {
        return VEM_SUCCESS;
    }
    // A CLP loader is recorded as SMCLP, with the loader's version.
    const uint32_t index = _ZorTranslateImageTypeToVersionIndex(type);
    const uint32_t recorded = type == ZOR_IMAGE_CLP_LOADER ? ZOR_IMAGE_CLP : type;
    const uint8_t* v = versions->Entry[index];
    const uint32_t word = (uint32_t)v[0] | (uint32_t)v[1] << 8 | (uint32_t)v[2] << 16 | (uint32_t)v[3] << 24;
    return _VemOromRecordComponent(device, recorded, VEM_OROM_COMPONENT_ON_DEVICE, word);
}

VEM_STATUS _VemReadCivdModuleFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t start, uint32_t* civd) {
    if (civd == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *civd = 0;
    uint32_t area = 0;
    if (ZorGetMaximumOpRomSize(adapter, &area) != ZOR_SUCCESS) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    uint32_t at = 0;
    const ZOR_STATUS found = _ZorFindCivdInFlash(adapter, start, area, &at);
    if (found != ZOR_SUCCESS) {
        // No record in the area: nothing identifies the installed combo.
        return found == ZorStatusValue(ZOR_INVALID_FLASH_IMAGE) ? VEM_OROM_INVENTORY_ERROR : VEM_OROM_DEVICE_ERROR;
    }
    uint8_t head[ZOR_CIVD_TEXT] = {};
    for (uint32_t i = 0; i < ZOR_CIVD_TEXT; ++i) {
        if (KorReadFlash8(adapter, at + i, &head[i]) != KOR_SUCCESS) {
            return VEM_OROM_DEVICE_ERROR;
        }
    }
    for (uint32_t i = 0; i < kVemCivdNameWords; ++i) {
        uint16_t name = 0;
        if (KorReadFlash16(adapter, at + ZOR_CIVD_TEXT + 2 * i, &name) != KOR_SUCCESS) {
            return VEM_OROM_DEVICE_ERROR;
        }
    }
    if (head[ZOR_CIVD_TEXT_LENGTH] > kVemCivdNameMax) {
        VemLogMessage(VEM_LOG_INFO, "Combo Image Version Name length is incorrect (length = %d).\n",
                      head[ZOR_CIVD_TEXT_LENGTH]);
        return VEM_OROM_INVENTORY_ERROR;
    }
    *civd = (uint32_t)head[5] | (uint32_t)head[6] << 8 | (uint32_t)head[7] << 16 | (uint32_t)head[8] << 24;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetCivd(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint32_t start = 0;
    if (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    return _VemReadCivdModuleFromDevice(adapter, start, &device->OromModule.Civd);
}

VEM_STATUS _VemGenInventoryOromOnDevice(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    _VemGetCivd(device);  // a missing record leaves the CIVD at 0; the components still count
    uint32_t start = 0;
    uint32_t area = 0;
    if (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS || ZorGetMaximumOpRomSize(adapter, &area) != ZOR_SUCCESS) {
        return VEM_OROM_INVENTORY_ERROR;
    }
    return _VemWalkDeviceChain(adapter, start, area, VEM_OROM_INVENTORY_ERROR, _VemVisitRecord, device);
}

VEM_STATUS VemGetImageTypeFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t combo[ZOR_COMBO_LIST_SIZE]) {
    if (combo == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    memset(combo, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    uint32_t area = 0;
    const ZOR_STATUS areaStatus = ZorGetMaximumOpRomSize(adapter, &area);
    if (areaStatus != ZOR_SUCCESS) {
        if (areaStatus == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)) {
            VemLogMessage(VEM_LOG_INFO, "No Option ROM.\n");
        }
        return VEM_OROM_DEVICE_ERROR;
    }
    uint32_t start = 0;
    if (ZorGetOpRomStart(adapter, &start) != ZOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    return _VemWalkDeviceChain(adapter, start, area, VEM_OROM_DEVICE_ERROR, _VemVisitCombo, combo);
}

VEM_STATUS _VemGenGetOromImageCombiLimitedFlashAccess(VEM_DEVICE* device, uint32_t* combo) {
    if (device == nullptr || combo == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    return VemGetImageTypeFromDevice(_VemGetDeviceAdapterHandle(device), combo);
}

VEM_STATUS _VemGenGetOromImageCombi(VEM_DEVICE* device, uint32_t* combo) {
    if (device == nullptr || combo == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint32_t area = 0;
    const ZOR_STATUS areaStatus = ZorGetMaximumOpRomSize(adapter, &area);
    if (areaStatus != ZOR_SUCCESS) {
        if (areaStatus == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED)) {
            VemLogMessage(VEM_LOG_INFO, "No Option ROM.\n");
        }
        return VEM_OROM_DEVICE_ERROR;
    }
    uint8_t* oprom = nullptr;
    uint32_t size = 0;
    VEM_STATUS status = _VemReadOromImage(adapter, &oprom, &size);
    if (status != VEM_SUCCESS) {
        return status;
    }
    memset(combo, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    status = ZorGetImageTypeFromOprom(oprom, size, combo) == ZOR_SUCCESS ? VEM_SUCCESS : VEM_OROM_DEVICE_ERROR;
    KOR_FREE(oprom);
    return status;
}
