// The 40-gigabit family's preserve routines: the items of its NVM that a masked word copy
// cannot carry (port MAC addresses that follow the PF-to-port table, the PHY capability and
// PF allocation sections whose bit layout changed between structure versions, the OUI bytes
// of the EMP global module section, a blank ETrack id, the feature configuration), the
// table of the preservation module's function codes, and the read-only words kept before
// every NVM write.
#include <cstring>

#include "families/selk/vem_selk_family.h"
#include "families/selk/vem_selk_anvm.h"
#include "core/vem_options.h"
#include "kor_flash_verify.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

// PF-to-port table: module pointer 7, + 0x15; two words an entry.
constexpr uint32_t VEM_SELK_PF_PORT_POINTER = 7;
constexpr uint32_t VEM_SELK_PF_PORT_OFFSET = 0x15;
// The word whose bit selects the selective read-only words: pointer 0x48, + 4.
constexpr uint32_t VEM_SELK_RO_SELECT_POINTER = 0x48;
constexpr uint32_t VEM_SELK_RO_SELECT_OFFSET = 4;
constexpr uint16_t VEM_SELK_RO_SELECTIVE_BIT = 0x2000;
// Feature-configuration area pointer (bit 15: 4 KB units).
constexpr uint32_t VEM_SELK_FEATURE_POINTER_WORD = 0x49;
constexpr uint16_t VEM_SELK_POINTER_VALUE_MASK = 0x7FFF;
constexpr uint16_t VEM_SELK_POINTER_UNITS_BIT = 0x8000;
constexpr uint32_t VEM_SELK_WORDS_PER_UNIT = 2048;
// EMP global module section: 16 entries of 12 words, 2 words after the length word's place;
// the first two words of every entry carry the OUI.
constexpr uint32_t VEM_SELK_OUI_ENTRIES = 16;
constexpr uint32_t VEM_SELK_OUI_ENTRY_WORDS = 12;
constexpr uint32_t VEM_SELK_OUI_AREA_WORDS = VEM_SELK_OUI_ENTRIES * VEM_SELK_OUI_ENTRY_WORDS;  // 192
constexpr uint32_t VEM_SELK_OUI_AREA_SKIP = 2;
constexpr uint32_t VEM_SELK_OUI_WORDS_KEPT = 2;
// PF allocations: from structure version 0x4000 every 11th word keeps the image's low 12 bits.
constexpr uint16_t VEM_SELK_PF_FIXUP_FROM_VERSION = 0x4000;
constexpr uint32_t VEM_SELK_PF_FIXUP_STRIDE = 11;
constexpr uint16_t VEM_SELK_PF_FIXUP_MASK = 0x0FFF;
// Port MAC table: 19 words; the third word of each address at Offset2 + 2.
constexpr uint32_t VEM_SELK_PORT_MAC_WORDS = 19;
constexpr uint32_t VEM_SELK_PORT_MAC_THIRD_WORD_SHIFT = 2;
constexpr uint32_t VEM_SELK_MAC_BYTES = 6;

constexpr VEM_PF_ALLOCATION_FIXUP F(uint32_t offset, uint16_t mask, uint16_t threshold) {
    return VEM_PF_ALLOCATION_FIXUP{offset, 0, mask, VEM_FIXUP_RESTORE, false, threshold};
}

// PHY capability section: the image's bits that changed meaning at a structure version.
constexpr VEM_PF_ALLOCATION_FIXUP kPhyCapabilityFixups[] = {
    F(1, 0x0080, 0),      F(0xB, 0x0300, 0x2010), F(2, 0x0002, 0x2010),   F(3, 0x0001, 0x2010),
    F(7, 0x00FF, 0x2010), F(7, 0x0C00, 0x4001),   F(8, 0x2000, 0x2010),   F(0xB, 0x0001, 0x3010),
    F(8, 0x0400, 0x3010), F(8, 0x4000, 0x4000),   F(0xB, 0xFC00, 0x4000), F(0xC, 0xFFFF, 0x4000),
};
constexpr VEM_PF_ALLOCATION_FIXUP kPhyMappingFixups[] = {
    F(2, 0x00C0, 0x2010),
    F(2, 0x00C0, 0x4000),
    F(2, 0x0300, 0x4000),
};
constexpr VEM_PF_ALLOCATION_FIXUP kQrnPhyCapabilityFixups[] = {
    F(7, 0x0400, 0x1004),
};

// The length word of an erased section.
constexpr uint16_t VEM_SELK_ERASED_LENGTH = 0xFFFF;

// A read-only section behind a pointer word: the generic section copy, except that a section
// whose length word is erased on either side holds nothing to keep (its length would make the
// copy run over the whole NVM), so it is skipped rather than failing the write.
VEM_STATUS _VemSelkPreserveReadOnlySection(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                           VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    VEM_STATUS status = _VemResolvePair(device, image, imageRecord, deviceRecord, &at, &from, true);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    uint16_t imageLength = 0;
    uint16_t deviceLength = 0;
    status = _VemGetImageValue16(image, at.Offset, &imageLength);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemReadDeviceWord(device, from.Offset, &deviceLength);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("Section length read error", status);
        return status;
    }
    if (imageLength == VEM_SELK_ERASED_LENGTH || deviceLength == VEM_SELK_ERASED_LENGTH) {
        VemDebugTrace("Section of pointer 0x%X is erased. Skipping.\n", imageRecord->Offset1);
        return VEM_PRESERVE_SKIPPED;
    }
    return _VemPreserveSection(device, image, imageRecord, deviceRecord);
}

constexpr uint32_t kWords = 1;
constexpr VEM_NVM_LOCATION RO(uint32_t type, uint32_t offset, uint32_t id) {
    return VEM_NVM_LOCATION{
        type, offset, 0,      0,  0, kWords,
        0,    0,      0xFFFF, id, 0, type == VEM_LOCATION_POINTER ? _VemSelkPreserveReadOnlySection : nullptr};
}
// Read-only words: the selective set (the shadow-RAM identity words and one section) and
// the full set. A pointer record (the section it points at) stands before the record that
// keeps the pointer word itself.
constexpr VEM_NVM_LOCATION kSelectiveReadOnlyWords[] = {
    RO(0, 0, 158), RO(0, 1, 160), RO(0, 2, 161), RO(1, 0x3E, 137), RO(0, 0x3E, 176),
};
constexpr VEM_NVM_LOCATION kFullReadOnlyWords[] = {
    RO(0, 0, 158),    RO(0, 1, 160),    RO(0, 2, 161),    RO(1, 0x06, 133), RO(0, 0x06, 165),
    RO(1, 0x0A, 134), RO(0, 0x0A, 167), RO(1, 0x0D, 135), RO(0, 0x0D, 170), RO(0, 0x2F, 12),
    RO(1, 0x3A, 136), RO(0, 0x3A, 174), RO(1, 0x3E, 137), RO(0, 0x3E, 176),
};

template <typename T, size_t N>
constexpr uint32_t _VemSelkCount(const T (&)[N]) {
    return (uint32_t)N;
}

VEM_NVM_LOCATION _VemSelkDirect(const VEM_NVM_LOCATION& from, uint32_t offset, uint32_t size) {
    VEM_NVM_LOCATION copy = from;
    copy.Type = VEM_LOCATION_DIRECT;
    copy.Offset1 = offset;
    copy.Offset2 = 0;
    copy.Offset3 = 0;
    copy.Offset4 = 0;
    copy.Size = size;
    return copy;
}

// The section copy with a private copy of a fix-up table (the engine marks its entries).
template <size_t N>
VEM_STATUS _VemSelkSectionWithFixups(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                     VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord,
                                     const VEM_PF_ALLOCATION_FIXUP (&table)[N]) {
    VEM_PF_ALLOCATION_FIXUP fixups[N];
    memcpy(fixups, table, sizeof(fixups));
    const VEM_STATUS status = _VemPreserveSectionEx(device, image, imageRecord, deviceRecord, fixups, (uint32_t)N);
    if (status != VEM_STATUS_SUCCESS && status != VEM_PRESERVE_SIZES_DIFFER) {
        VEM_TRACE_FAILURE("_VemPreserveSectionEx error", status);
    }
    return status;
}

VEM_STATUS _VemSelkMaskedCopy(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                              VEM_NVM_LOCATION* deviceRecord) {
    const VEM_STATUS status = _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
    }
    return status;
}

VEM_STATUS _VemSelkReadDeviceWord(const VEM_NVM_SOURCE* device, uint32_t word, uint16_t* value) {
    const KOR_STATUS read = device->Ops->ReadEeprom16(device->Context, word, value);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

// The place of a feature-configuration pointer word's area; false when there is none.
bool _VemSelkFeatureAreaOffset(uint16_t pointer, uint32_t* offset) {
    if ((pointer & VEM_SELK_POINTER_VALUE_MASK) == VEM_SELK_POINTER_VALUE_MASK) {
        return false;
    }
    *offset = (pointer & VEM_SELK_POINTER_UNITS_BIT) == 0
                  ? pointer
                  : (uint32_t)(pointer & VEM_SELK_POINTER_VALUE_MASK) * VEM_SELK_WORDS_PER_UNIT;
    return true;
}

VEM_STATUS _VemSelkRunReadOnlyWords(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                    const VEM_NVM_LOCATION* table, uint32_t count) {
    // The engine may rewrite the records: it runs on a copy of the table.
    VEM_NVM_LOCATION* records = nullptr;
    VEM_STATUS status = _VemCopyNvmRecords(table, count, &records);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", status);
        return status;
    }
    status = _VemPreserveNvm(device, image, records, count, nullptr, 0);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvm error", status);
    }
    KOR_FREE(records);
    return status;
}

}  // namespace

const VEM_FAMILY_PRESERVE_ROUTINES VemSelkPreserveRoutines = {
    _VemSelkPreservePortMacAddress,
    _VemSelkPreserveUnlessOemD,
    _VemSelkPreserveModuleOuiBytes,
    _VemSelkPreserveETrackId,
    _VemSelkPreservePhyCapability,
    _VemSelkPreservePhyMapping,
    _VemSelkPreserveFeatureConfig,
    _VemSelkPreservePfAllocations,
    _VemSelkPreserveCustom3,
    _VemQrnPreservePhyCapability,
    _VemSelkGetFeatureConfigParameters,
    {
        nullptr,                         // 0: no routine
        _VemPreserveModule2DataLow,      // 1
        _VemSelkPreservePortMacAddress,  // 2
        _VemPreserveModule2,             // 3
        _VemSelkPreserveUnlessOemD,      // 4
        _VemSelkPreserveModuleOuiBytes,  // 5
        _VemPreserveSection,             // 6
        _VemPreservePba,                 // 7
        _VemPreserveIscsi,               // 8
        _VemPreserveVPD,                 // 9
        _VemSelkPreserveETrackId,        // 10
        _VemSelkPreservePfAllocations,   // 11
        _VemSelkPreservePhyCapability,   // 12
        _VemSelkPreserveCustom3,         // 13
        _VemSelkPreservePhyMapping,      // 14
        _VemSelkPreserveFeatureConfig,   // 15
        _VemQrnPreservePhyCapability,    // 16
    },
};

void _VemSelkInstallPreserveRoutines() { VemSetFamilyPreserveRoutines(&VemSelkPreserveRoutines); }

void _VemSelkGetPreserveFunction(uint32_t code, VEM_NVM_PRESERVE_FUNCTION* routine) {
    if (routine == nullptr) {
        return;
    }
    *routine = code < VEM_FAMILY_ROUTINE_CODES ? VemSelkPreserveRoutines.FunctionByCode[code] : nullptr;
}

VEM_STATUS _VemSelkPreserveUnlessOemD(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return VEM_STATUS_SUCCESS;
    }
    return _VemSelkMaskedCopy(device, image, imageRecord, deviceRecord);
}

VEM_STATUS _VemSelkPreserveCustom3(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                   VEM_NVM_LOCATION* deviceRecord) {
    if (!VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return VEM_STATUS_SUCCESS;
    }
    return _VemSelkMaskedCopy(device, image, imageRecord, deviceRecord);
}

VEM_STATUS _VemSelkPreserveModuleOuiBytes(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                          VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_NVM_OFFSET at = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &at, *imageRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Image NVM location (%d: 0x%04X 0x%04X 0x%04X) is not used. Skipping.\n", imageRecord->Type,
                      imageRecord->Offset1, imageRecord->Offset2, imageRecord->Offset3);
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    VEM_NVM_OFFSET from = {};
    status = _VemGetNvmLocation(device, &from, *deviceRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not used. Skipping.\n", deviceRecord->Offset1,
                      deviceRecord->Offset2, deviceRecord->Offset3);
        return VEM_STATUS_SUCCESS;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    uint16_t imageLength = 0;
    status = _VemGetImageValue16(image, at.Offset, &imageLength);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    uint8_t bytes[2] = {};
    if (_VemReadDeviceFlash(device, 2 * from.Offset, bytes, 2) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash8 error", VEM_PRESERVE_READ_FAILED);
        return VEM_PRESERVE_READ_FAILED;
    }
    const uint16_t deviceLength = (uint16_t)(bytes[0] | (bytes[1] << 8));
    if (imageLength <= VEM_SELK_OUI_AREA_WORDS) {
        VemLogMessage(VEM_LOG_WARNING, "EMP Global Module Section length in image is incorrect (length: image=0x%X).\n",
                      imageLength);
        return VEM_PRESERVE_SIZES_DIFFER;
    }
    if (deviceLength <= VEM_SELK_OUI_AREA_WORDS) {
        VemLogMessage(VEM_LOG_WARNING,
                      "EMP Global Module Section length on device is incorrect (length: image=0x%X).\n", deviceLength);
        return VEM_PRESERVE_SIZES_DIFFER;
    }
    const uint32_t imageStart = at.Offset + VEM_SELK_OUI_AREA_SKIP;
    const uint32_t deviceStart = from.Offset + VEM_SELK_OUI_AREA_SKIP;
    if (_VemIsParameterMode(imageRecord, deviceRecord)) {
        *imageRecord = _VemSelkDirect(*imageRecord, imageStart, VEM_SELK_OUI_AREA_WORDS);
        *deviceRecord = _VemSelkDirect(*deviceRecord, deviceStart, VEM_SELK_OUI_AREA_WORDS);
        return VEM_STATUS_SUCCESS;
    }
    VEM_IMAGE_HANDLE region = {};
    const VEM_NVM_OFFSET deviceArea = {from.Type, deviceStart};
    status = _VemReadNvmBuffer(device, deviceArea, VEM_SELK_OUI_AREA_WORDS, &region);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmBuffer error", status);
        return status;
    }
    VemDebugTrace("Preserve:: Id: %d, Device: Offset=0x%X, Size=%d [0x%X]; Buffer: Offset=0x%X, Size=%d [0x%X]\n",
                  imageRecord->Id, deviceStart, VEM_SELK_OUI_AREA_WORDS, VEM_SELK_OUI_AREA_WORDS, imageStart,
                  VEM_SELK_OUI_AREA_WORDS, VEM_SELK_OUI_AREA_WORDS);
    const uint16_t mask = imageRecord->Mask;
    VEM_STATUS last = VEM_STATUS_SUCCESS;
    for (uint32_t e = 0; e < VEM_SELK_OUI_ENTRIES; ++e) {
        for (uint32_t k = 0; k < VEM_SELK_OUI_WORDS_KEPT; ++k) {
            const uint32_t index = VEM_SELK_OUI_ENTRY_WORDS * e + k;
            uint16_t kept = 0;
            uint16_t word = 0;
            last = _VemGetImageValue16(&region, index, &kept);
            if (last == VEM_STATUS_SUCCESS) {
                last = _VemGetImageValue16(image, imageStart + index, &word);
            }
            if (last == VEM_STATUS_SUCCESS) {
                last = _VemSetImageValue16(image, imageStart + index, (uint16_t)((kept & mask) | (word & ~mask)));
            }
            if (last != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("Image word access error", last);
                break;  // on with the next entry
            }
        }
    }
    _VemFreeImageData(&region);
    if (last == VEM_STATUS_SUCCESS) {
        const VEM_NVM_OFFSET to = {VEM_OFFSET_WORD, imageStart};
        const VEM_NVM_OFFSET source = {from.Type, deviceStart};
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT, 0, &to, &source, VEM_SELK_OUI_AREA_WORDS);
    }
    return last;
}

VEM_STATUS _VemSelkPreserveETrackId(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                    VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemIsParameterMode(imageRecord, deviceRecord)) {
        imageRecord->Type = VEM_LOCATION_DIRECT;
        imageRecord->Size = 2;
        deviceRecord->Type = VEM_LOCATION_DIRECT;
        deviceRecord->Size = 2;
        return VEM_STATUS_SUCCESS;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemSelkReadDeviceWord(device, deviceRecord->Offset1, &low);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemSelkReadDeviceWord(device, deviceRecord->Offset1 + 1, &high);
    }
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    const bool blank = (low == 0 && high == 0) || (low == 0xFFFF && high == 0xFFFF);
    if (blank) {
        // A device whose words were never written: the firmware knows its ETrack id.
        uint32_t eTrackId = 0;
        const KOR_STATUS read = device->Ops->ReadETrackId(device->Context, &eTrackId);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadETrackId error", read);
            return VEM_PRESERVE_UPDATE_ERROR;
        }
        low = (uint16_t)(eTrackId & 0xFFFF);
        high = (uint16_t)(eTrackId >> 16);
    }
    status = _VemSetImageValue16(image, imageRecord->Offset1, low);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemSetImageValue16(image, imageRecord->Offset1 + 1, high);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
        return status;
    }
    const VEM_NVM_OFFSET to = {VEM_OFFSET_WORD, imageRecord->Offset1};
    const VEM_NVM_OFFSET source = {VEM_OFFSET_WORD, deviceRecord->Offset1};
    _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT, 0, &to, &source, 2);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemSelkPreservePhyCapability(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                         VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return VEM_STATUS_SUCCESS;
    }
    return _VemSelkSectionWithFixups(device, image, imageRecord, deviceRecord, kPhyCapabilityFixups);
}

VEM_STATUS _VemQrnPreservePhyCapability(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return VEM_STATUS_SUCCESS;
    }
    return _VemSelkSectionWithFixups(device, image, imageRecord, deviceRecord, kQrnPhyCapabilityFixups);
}

VEM_STATUS _VemSelkPreservePhyMapping(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    return _VemSelkSectionWithFixups(device, image, imageRecord, deviceRecord, kPhyMappingFixups);
}

VEM_STATUS _VemSelkPreservePfAllocations(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                         VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t imageVersion = 0;
    VEM_STATUS status = _VemGetImageValue16(image, VEM_NVM_STRUCT_VERSION_WORD, &imageVersion);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    if (imageVersion < VEM_SELK_PF_FIXUP_FROM_VERSION) {
        status = _VemPreserveSectionEx(device, image, imageRecord, deviceRecord, nullptr, 0);
        if (status != VEM_STATUS_SUCCESS && status != VEM_PRESERVE_SIZES_DIFFER) {
            VEM_TRACE_FAILURE("_VemPreserveSectionEx error", status);
        }
        return status;
    }
    VEM_NVM_OFFSET from = {};
    status = _VemGetNvmLocation(device, &from, *deviceRecord);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    uint16_t deviceLength = 0;
    status = _VemSelkReadDeviceWord(device, from.Offset, &deviceLength);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    VEM_NVM_OFFSET at = {};
    status = _VemGetNvmLocationFromBuffer(device, image, &at, *imageRecord);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    uint16_t imageLength = 0;
    status = _VemGetImageValue16(image, at.Offset, &imageLength);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    const uint32_t shorter = deviceLength < imageLength ? deviceLength : imageLength;
    const uint32_t count = shorter < VEM_SELK_PF_FIXUP_STRIDE ? 0 : shorter / VEM_SELK_PF_FIXUP_STRIDE;
    VEM_PF_ALLOCATION_FIXUP* fixups = nullptr;
    if (count != 0) {
        fixups = static_cast<VEM_PF_ALLOCATION_FIXUP*>(KOR_ALLOCATE(count * sizeof(VEM_PF_ALLOCATION_FIXUP)));
        if (fixups == nullptr) {
            VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
            return VEM_STATUS_NO_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            fixups[i] = F(VEM_SELK_PF_FIXUP_STRIDE * (i + 1), VEM_SELK_PF_FIXUP_MASK, 0);
        }
    }
    status = _VemPreserveSectionEx(device, image, imageRecord, deviceRecord, fixups, count);
    if (status != VEM_STATUS_SUCCESS && status != VEM_PRESERVE_SIZES_DIFFER) {
        VEM_TRACE_FAILURE("_VemPreserveSectionEx error", status);
    }
    KOR_FREE(fixups);
    return status;
}

VEM_STATUS _VemSelkPreserveFeatureConfig(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                         VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t* start = nullptr;
    uint32_t size = 0;
    const KOR_STATUS found =
        device->Ops->GetModuleFromComboImage != nullptr
            ? device->Ops->GetModuleFromComboImage(device->Context, KOR_FLASH_MODULE_SHADOW_RAM_ID, image->Payload,
                                                   _VemGetImageByteSize(image), &start, &size)
            : VEM_KOR_NOT_IMPLEMENTED;
    if (found != KOR_SUCCESS || start == nullptr || size < 2) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_PRESERVE_BAD_IMAGE;
    }
    VEM_IMAGE_HANDLE module = {};
    module.ImageType = VEM_IMAGE_SR_MODULE;
    module.Buffer = start;
    module.BufferSize = size;
    module.Payload = start;
    module.PayloadSize = size;
    _VemConvertImageToWords(start, size);
    const VEM_STATUS status = _VemPreserveFeatureConfig(device, &module, imageRecord, deviceRecord);
    _VemConvertWordsToLittleEndian(start, size / 2);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveFeatureConfig error", status);
    }
    return status;
}

VEM_STATUS _VemSelkReadPfPortNumFromEeprom(const VEM_NVM_SOURCE* device, uint32_t pf, uint32_t* port) {
    if (device == nullptr || port == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_LOCATION table = {};
    table.Type = VEM_LOCATION_MODULE;
    table.Offset1 = VEM_SELK_PF_PORT_POINTER;
    table.Offset2 = VEM_SELK_PF_PORT_OFFSET;
    VEM_NVM_OFFSET at = {};
    VEM_STATUS status = _VemGetNvmLocation(device, &at, table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    status = _VemSelkReadDeviceWord(device, at.Offset + 2 * pf, &low);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemSelkReadDeviceWord(device, at.Offset + 2 * pf + 1, &high);
    }
    if (status == VEM_STATUS_SUCCESS) {
        *port = (uint32_t)high << 16 | low;
    }
    return status;
}

VEM_STATUS _VemSelkReadPfPortNumFromBuffor(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t pf,
                                           uint32_t* port) {
    if (device == nullptr || image == nullptr || port == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_LOCATION table = {};
    table.Type = VEM_LOCATION_MODULE;
    table.Offset1 = VEM_SELK_PF_PORT_POINTER;
    table.Offset2 = VEM_SELK_PF_PORT_OFFSET;
    VEM_NVM_OFFSET at = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &at, table);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    status = _VemGetImageValue16(image, at.Offset + 2 * pf, &low);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, at.Offset + 2 * pf + 1, &high);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *port = (uint32_t)high << 16 | low;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemSelkWritePortMacAddressToImage(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                              const VEM_NVM_LOCATION* record, uint32_t port, const uint8_t* mac) {
    if (device == nullptr || image == nullptr || record == nullptr || mac == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET first = {};
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &first, *record);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    VEM_NVM_LOCATION thirdWords = *record;
    thirdWords.Offset2 += VEM_SELK_PORT_MAC_THIRD_WORD_SHIFT;
    VEM_NVM_OFFSET third = {};
    status = _VemGetNvmLocationFromBuffer(device, image, &third, thirdWords);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    const uint32_t places[3] = {first.Offset + 2 * port, first.Offset + 2 * port + 1, third.Offset + 2 * port};
    for (uint32_t w = 0; w < 3; ++w) {
        status = _VemSetImageValue16(image, places[w], (uint16_t)(mac[2 * w] | (mac[2 * w + 1] << 8)));
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemSelkPreservePortMacAddress(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                          VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemIsParameterMode(imageRecord, deviceRecord)) {
        VEM_NVM_OFFSET at = {};
        VEM_NVM_OFFSET from = {};
        VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &at, *imageRecord);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemGetNvmLocation(device, &from, *imageRecord);
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("NVM location error", status);
            return status;
        }
        *imageRecord = _VemSelkDirect(*imageRecord, at.Offset, VEM_SELK_PORT_MAC_WORDS);
        *deviceRecord = _VemSelkDirect(*deviceRecord, from.Offset, VEM_SELK_PORT_MAC_WORDS);
        return VEM_STATUS_SUCCESS;
    }
    if (device->Ops->ReadMacAddressByIndex == nullptr) {
        VEM_TRACE_FAILURE("KorReadMacAddressFromEepromByIndex error", VEM_KOR_NOT_IMPLEMENTED);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint8_t portMacs[VEM_SELK_PORTS][VEM_SELK_MAC_BYTES] = {};
    uint8_t pfMacs[VEM_SELK_PFS][VEM_SELK_MAC_BYTES] = {};
    for (uint32_t i = 0; i < VEM_SELK_PORTS + VEM_SELK_PFS; ++i) {
        const bool port = i < VEM_SELK_PORTS;
        const KOR_STATUS read = device->Ops->ReadMacAddressByIndex(
            device->Context, port ? VEM_SELK_MAC_KIND_PORT : VEM_SELK_MAC_KIND_PF, port ? i : i - VEM_SELK_PORTS,
            port ? portMacs[i] : pfMacs[i - VEM_SELK_PORTS]);
        if (read != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadMacAddressFromEepromByIndex error", read);
            return VEM_PRESERVE_DEVICE_ERROR;
        }
    }
    constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t lowestPf[VEM_SELK_PORTS] = {kNone, kNone, kNone, kNone};
    uint32_t imagePort[VEM_SELK_PFS] = {};
    for (uint32_t pf = 0; pf < VEM_SELK_PFS; ++pf) {
        uint32_t devicePort = 0;
        VEM_STATUS status = _VemSelkReadPfPortNumFromEeprom(device, pf, &devicePort);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemSelkReadPfPortNumFromBuffor(device, image, pf, &imagePort[pf]);
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("PF port number read error", status);
            return status;
        }
        if (devicePort < VEM_SELK_PORTS && lowestPf[devicePort] == kNone) {
            lowestPf[devicePort] = pf;
        }
    }
    bool done[VEM_SELK_PORTS] = {};
    bool used[VEM_SELK_PORTS] = {};
    VEM_STATUS last = VEM_STATUS_SUCCESS;
    // First pass: each device port's address goes to the image port of its lowest PF.
    for (uint32_t p = 0; p < VEM_SELK_PORTS; ++p) {
        const uint32_t f = lowestPf[p];
        if (f == kNone || imagePort[f] >= VEM_SELK_PORTS) {
            continue;
        }
        const uint32_t q = imagePort[f];
        // A port address that another PF also carries as its own is not taken twice: the
        // PF's own address goes there instead.
        const uint8_t* address = portMacs[p];
        for (uint32_t k = 0; k < VEM_SELK_PFS; ++k) {
            if (k != f && memcmp(pfMacs[k], portMacs[p], VEM_SELK_MAC_BYTES) == 0) {
                address = pfMacs[f];
                break;
            }
        }
        last = _VemSelkWritePortMacAddressToImage(device, image, imageRecord, q, address);
        if (last != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSelkWritePortMacAddressToImage error", last);
            break;
        }
        done[p] = true;
        used[q] = true;
    }
    // Second pass: the ports left go to the first image ports not yet taken.
    for (uint32_t p = 0; p < VEM_SELK_PORTS; ++p) {
        if (done[p]) {
            continue;
        }
        uint32_t q = 0;
        while (q < VEM_SELK_PORTS && used[q]) {
            ++q;
        }
        if (q == VEM_SELK_PORTS) {
            break;
        }
        used[q] = true;
        last = _VemSelkWritePortMacAddressToImage(device, image, imageRecord, q, portMacs[p]);
        if (last != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSelkWritePortMacAddressToImage error", last);
        }
    }
    if (last == VEM_STATUS_SUCCESS) {
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT, 0, nullptr, nullptr, VEM_SELK_PORT_MAC_WORDS);
    }
    return last;
}

VEM_STATUS _VemSelkGetFeatureConfigParameters(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                              VEM_NVM_LOCATION* record) {
    if (record == nullptr || (device == nullptr && image == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    record->Type = VEM_LOCATION_DIRECT;
    uint16_t pointer = 0;
    if (image != nullptr) {
        VEM_STATUS status = _VemGetImageValue16(image, VEM_SELK_FEATURE_POINTER_WORD, &pointer);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        uint32_t offset = 0;
        if (!_VemSelkFeatureAreaOffset(pointer, &offset)) {
            return VEM_STATUS_SUCCESS;
        }
        // The pointer comes from the image: an area past its end is refused, and the offset
        // is kept whole (4 KB units reach beyond 16 bits).
        if ((uint64_t)offset >= _VemGetImageByteSize(image) / 2) {
            VEM_TRACE_FAILURE("Feature configuration area lies past the image", VEM_STATUS_OUT_OF_RANGE);
            return VEM_STATUS_OUT_OF_RANGE;
        }
        uint16_t size = 0;
        status = _VemGetImageValue16(image, offset, &size);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        record->Offset1 = offset;
        record->Size = size;
        return VEM_STATUS_SUCCESS;
    }
    VEM_STATUS status = _VemSelkReadDeviceWord(device, VEM_SELK_FEATURE_POINTER_WORD, &pointer);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint32_t offset = 0;
    if (!_VemSelkFeatureAreaOffset(pointer, &offset)) {
        return VEM_STATUS_SUCCESS;
    }
    uint16_t size = 0;
    if (_VemReadDeviceWord(device, offset, &size) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_DEVICE_ERROR);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    record->Offset1 = offset;
    record->Size = size;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemSelkPreserveSelectiveReadOnlyWords(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image) {
    return _VemSelkRunReadOnlyWords(device, image, kSelectiveReadOnlyWords, _VemSelkCount(kSelectiveReadOnlyWords));
}

VEM_STATUS _VemSelkPreserveFullReadOnlyWords(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image) {
    return _VemSelkRunReadOnlyWords(device, image, kFullReadOnlyWords, _VemSelkCount(kFullReadOnlyWords));
}

VEM_STATUS _VemSelkPreserveReadOnlyWordsFrom(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                             bool securityCheckDisabled) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr || image->PayloadSize == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_LOCATION select = {};
    select.Type = VEM_LOCATION_POINTER;
    select.Offset1 = VEM_SELK_RO_SELECT_POINTER;
    select.Offset2 = VEM_SELK_RO_SELECT_OFFSET;
    VEM_NVM_OFFSET at = {};
    if (_VemGetNvmLocation(device, &at, select) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", VEM_PRESERVE_DEVICE_ERROR);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    uint16_t word = 0;
    VEM_STATUS status = _VemSelkReadDeviceWord(device, at.Offset, &word);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    if ((word & VEM_SELK_RO_SELECTIVE_BIT) != 0 && securityCheckDisabled) {
        VemDebugTrace("Selective skip read-only words update activated.\n");
        status = _VemSelkPreserveSelectiveReadOnlyWords(device, image);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSelkPreserveSelectiveReadOnlyWords error", status);
        }
        return status;
    }
    VemDebugTrace("Full skip read-only words update activated.\n");
    status = _VemSelkPreserveFullReadOnlyWords(device, image);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSelkPreserveFullReadOnlyWords error", status);
    }
    return status;
}

VEM_STATUS _VemSelkPreserveReadOnlyWords(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE* image) {
    if (adapter == nullptr || image == nullptr || image->Payload == nullptr || image->PayloadSize == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool disabled = false;
    const KOR_STATUS asked = KorIsSecurityCheckDisabled(adapter, &disabled);
    if (asked != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorIsSecurityCheckDisabled error", asked);
        return VEM_PRESERVE_DEVICE_ERROR;
    }
    const VEM_NVM_SOURCE device = VemMakeAdapterNvmSource(adapter);
    return _VemSelkPreserveReadOnlyWordsFrom(&device, image, disabled);
}
