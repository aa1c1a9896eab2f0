// The EEPROM slots of a gigabit adapter by MAC type: word access, detection and size word,
// checksum and manageability CRCs, MAC-address words, image writers and the identity words.
#include <cstring>

#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"

namespace {

// The size-word operations of the MAC types that have none: success, nothing done.
KOR_STATUS _KorTremixSizeWordNothing(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_SUCCESS; }
KOR_STATUS _KorTremixCalculateSizeWordNothing(KOR_ADAPTER_HANDLE /*handle*/, uint16_t* /*value*/) {
    return KOR_SUCCESS;
}
KOR_STATUS _KorTremixUpdateSizeWordNothing(KOR_ADAPTER_HANDLE /*handle*/, uint16_t* /*buffer*/, uint32_t /*count*/,
                                           uint32_t /*changed*/) {
    return KOR_SUCCESS;
}

// The manageability CRCs of the access layer's combined call: update mode.
KOR_STATUS _KorTremixSlotUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE handle, void* image, uint32_t count) {
    return _KorTremixUpdateManageabilityCrcs(handle, static_cast<uint16_t*>(image), count, true);
}

// The keep-configuration write of the slot: the device's current image read here, the blocks
// of every type kept, the new image written.
KOR_STATUS _KorTremixSlotKeepConfig(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, void* current) {
    if (image == nullptr || current == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    auto* words = static_cast<uint16_t*>(KOR_ALLOCATE(((uint64_t)count + 1) * sizeof(uint16_t)));
    if (words == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = image[i];
    }
    const KOR_STATUS status = _KorTremixWriteEepromImageKeepConfig(
        handle, words, count, true, static_cast<const uint16_t*>(current), 0xFFFFFFFF, nullptr, 0);
    KOR_FREE(words);
    return status;
}

// The image-to-buffer slot: the routine of the MAC type on a work copy of the caller's image
// (the routine puts the size and address words into its source), one count for both buffers,
// the device's addresses kept.
KOR_STATUS _KorTremixSlotToBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                  uint16_t* destination) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (image == nullptr || destination == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    auto* source = static_cast<uint16_t*>(KOR_ALLOCATE(((uint64_t)count + 1) * sizeof(uint16_t)));
    if (source == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(source, image, (size_t)count * sizeof(uint16_t));
    const KOR_STATUS status =
        adapter->MacType > 65
            ? _KorGqsWriteShadowRamImageToBuffer(handle, source, count, 0, destination, count)
            : _KorGenericWriteShadowRamImageToBuffer(handle, source, count, false, destination, count);
    KOR_FREE(source);
    return status;
}

}  // namespace

void _KorTremixInstallEepromOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.GetEepromSize = _KorTremixGetEepromSize;
    ops.ManuallyDetectEeprom = _KorTremixManuallyDetectEeprom;
    ops.GetEepromType = _KorTremixGetEepromType;
    ops.ReadEeprom16 = _KorTremixReadEeprom16;
    ops.ReadEepromBuffer16 = _KorTremixReadEepromBuffer16;
    ops.WriteEeprom16 = _KorTremixWriteEeprom16;
    ops.UpdateEepromChecksum = _KorTremixUpdateEepromChecksum;
    ops.ValidateEepromChecksum = _KorTremixValidateEepromChecksum;
    ops.CalculateShadowRamSwChecksum = _KorTremixCalculateShadowRamSwChecksum;
    ops.UpdateManageabilityCrcs = _KorTremixSlotUpdateManageabilityCrcs;
    ops.GetPortNumber = _KorTremixGetPortNumber;
    ops.GetNvmVersion = _KorTremixGetNvmVersion;
    ops.ReadETrackId = _KorTremixReadETrackId;
    ops.WriteETrackId = _KorTremixWriteETrackId;
    ops.WriteShadowRamImageKeepConfig = _KorTremixSlotKeepConfig;
    ops.WriteShadowRamImageToBuffer = _KorTremixSlotToBuffer;

    const bool sizeWordTypes = mac == 13 || mac == 20;
    ops.CalculateEepromSizeWord =
        sizeWordTypes ? _KorTremixCalculateEepromSizeWord : _KorTremixCalculateSizeWordNothing;
    ops.VerifyEepromSizeWord = sizeWordTypes ? _KorTremixVerifyEepromSizeWord : _KorTremixSizeWordNothing;
    ops.UpdateEepromSizeWord =
        sizeWordTypes || mac > 62 ? _KorTremixUpdateEepromSizeWord : _KorTremixUpdateSizeWordNothing;
    if (sizeWordTypes) {
        ops.EraseEeprom = _KorTremixEraseEeprom;
    }

    if (mac <= 65) {
        ops.ReadMacAddressFromEeprom = _KorTremixReadMacAddressFromEeprom;
        ops.WriteMacAddressToEeprom = _KorTremixWriteMacAddressToEeprom;
        ops.WriteEepromImage = _KorTremixWriteEepromImage;
    } else {
        ops.ReadMacAddressFromEeprom = _KorGqsReadMacAddressFromEeprom;
        ops.WriteMacAddressToEeprom = mac == 72 ? _KorGqagWriteMacAddressToEeprom : _KorGqsWriteMacAddressToEeprom;
        ops.WriteEepromImage = _KorGqsWriteEepromImage;
    }
    if (_KorTremixIsIn(mac, 67, 69)) {
        ops.GetFirmwareVersion = _KorGqaiGetFirmwareVersion;
    }
}
