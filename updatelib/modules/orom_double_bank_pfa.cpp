// The PFA words a dual-bank device keeps about its option ROM, brought in line with an option
// ROM just written: the combo image version, the boot-agent capabilities and the PXE version.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom_update.h"
#include "modules/vem_pfa.h"
#include "zor.h"

namespace {

constexpr uint16_t kVemCapabilitiesValidMask = 0xC000;
constexpr uint16_t kVemCapabilitiesValid = 0x4000;
constexpr uint16_t kVemCapabilitiesCompared = 0x043F;
constexpr uint16_t kVemCapabilitiesKept = 0xFBC0;
// The CIVD record's 16-bit fields that the combo-version TLV holds, in the TLV's order.
constexpr uint32_t kVemCivdHighField = 7;
constexpr uint32_t kVemCivdLowField = 5;

// A TLV of the device's PFA: its words into a new buffer (KOR_FREE); 160 when it is absent.
VEM_STATUS _VemReadPfaTlv(VEM_DEVICE* device, uint16_t type, VEM_TLV_RECORD* record) {
    *record = {type, 0, nullptr};
    VEM_STATUS status = VemReadTlv(device, record);
    if (status != VEM_SUCCESS || record->Length == 0) {
        return status;
    }
    record->Data = (uint16_t*)KOR_ALLOCATE(2u * record->Length);
    if (record->Data == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = VemReadTlv(device, record);
    if (status != VEM_SUCCESS) {
        _VemFreeTlvRecord(record);
    }
    return status;
}

// Writes the TLV's first words; `written` notes that the shadow RAM changed.
VEM_STATUS _VemWritePfaTlv(VEM_DEVICE* device, uint16_t type, uint16_t* words, uint16_t count, bool* written) {
    const VEM_TLV_RECORD record = {type, count, words};
    *written = true;
    const VEM_STATUS status =
        _VemWriteTlv(device, device->Pfa.Start + 1u, device->Pfa.Start + device->Pfa.Length, &record);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemWriteTlv error", status);
    }
    return status;
}

VEM_STATUS _VemUpdateComboVersionTlv(VEM_DEVICE* device, const uint8_t* image, uint32_t imageSize, bool* written) {
    VEM_TLV_RECORD tlv;
    VEM_STATUS status = _VemReadPfaTlv(device, VEM_PFA_TLV_COMBO_VERSION, &tlv);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemLogMessage(VEM_LOG_INFO, "Combo Image Version TLV does not exist, cannot update this TLV in PFA.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (tlv.Length < 2) {
        VemLogMessage(VEM_LOG_INFO, "Combo Image Version TLV has incorrect length, cannot update this TLV in PFA.\n");
    } else {
        uint8_t civd[ZOR_CIVD_SIZE] = {};
        if (ZorGetCivdFromOpRom(image, imageSize, civd) != ZOR_SUCCESS) {
            status = VEM_OROM_DEVICE_ERROR;
        } else {
            uint16_t words[2];
            memcpy(&words[0], civd + kVemCivdHighField, 2);
            memcpy(&words[1], civd + kVemCivdLowField, 2);
            status = _VemWritePfaTlv(device, VEM_PFA_TLV_COMBO_VERSION, words, 2, written);
        }
    }
    _VemFreeTlvRecord(&tlv);
    return status;
}

VEM_STATUS _VemUpdateBootCapabilitiesTlv(VEM_DEVICE* device, const uint32_t* combo, bool* written) {
    VEM_TLV_RECORD tlv;
    VEM_STATUS status = _VemReadPfaTlv(device, VEM_PFA_TLV_BOOT_CAPABILITIES, &tlv);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemLogMessage(VEM_LOG_INFO, "QRS Capabilities TLV does not exist, cannot update this TLV in PFA.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS || tlv.Length == 0) {
        _VemFreeTlvRecord(&tlv);
        return status;
    }
    uint16_t capabilities = 0;
    if (ZorConvertCombiToCapabilities(&capabilities, combo) != ZOR_SUCCESS) {
        status = VEM_OROM_DEVICE_ERROR;
    } else {
        uint16_t word = tlv.Data[0];
        if ((word & kVemCapabilitiesValidMask) != kVemCapabilitiesValid) {
            word = kVemCapabilitiesValid;
        }
        // The protocol bits decide whether the word changes; only the other bits of the
        // combo's capabilities are added to it.
        if (capabilities != (word & kVemCapabilitiesCompared)) {
            uint16_t updated = (uint16_t)(word | (capabilities & kVemCapabilitiesKept));
            status = _VemWritePfaTlv(device, VEM_PFA_TLV_BOOT_CAPABILITIES, &updated, 1, written);
        }
    }
    _VemFreeTlvRecord(&tlv);
    return status;
}

VEM_STATUS _VemUpdatePxeVersionTlv(VEM_DEVICE* device, const ZOR_OROM_VERSIONS* versions, bool* written) {
    uint16_t pxe = 0;
    const uint32_t index = _ZorTranslateImageTypeToVersionIndex(ZOR_IMAGE_PXE);
    if (_ZorIsOromVersionPresent(versions, index) &&
        _ZorTranslateZorVersionToOpromVersion(versions->Entry[index], &pxe) != ZOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    VEM_TLV_RECORD tlv;
    VEM_STATUS status = _VemReadPfaTlv(device, VEM_PFA_TLV_PXE_VERSION, &tlv);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        VemLogMessage(VEM_LOG_INFO, "PXE version TLV does not exist, cannot update this TLV in PFA.\n");
        return VEM_SUCCESS;
    }
    if (status == VEM_SUCCESS && tlv.Length != 0 && tlv.Data[0] != pxe) {
        status = _VemWritePfaTlv(device, VEM_PFA_TLV_PXE_VERSION, &pxe, 1, written);
    }
    _VemFreeTlvRecord(&tlv);
    return status;
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image,
                                                     uint32_t imageSize, void* comboInformation) {
    if (device == nullptr || flashVersions == nullptr || image == nullptr || imageSize == 0 ||
        comboInformation == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    bool written = false;
    VEM_STATUS status = _VemUpdateComboVersionTlv(device, image, imageSize, &written);
    if (status == VEM_SUCCESS) {
        status = _VemUpdateBootCapabilitiesTlv(device, static_cast<const uint32_t*>(comboInformation), &written);
    }
    if (status == VEM_SUCCESS) {
        status = _VemUpdatePxeVersionTlv(device, static_cast<const ZOR_OROM_VERSIONS*>(flashVersions), &written);
    }
    // The TLV words lie inside the shadow RAM's checksum: whatever was written (also before a
    // failing step) leaves the checksum matching the words again.
    if (written) {
        const KOR_STATUS checksum = KorUpdateEepromChecksum(_VemGetDeviceAdapterHandle(device));
        if (checksum != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorUpdateEepromChecksum error", checksum);
            if (status == VEM_SUCCESS) {
                status = VEM_OROM_DEVICE_ERROR;
            }
        }
    }
    return status;
}
