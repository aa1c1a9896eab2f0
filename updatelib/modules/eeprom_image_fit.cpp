// Whether the configured EEPROM image fits the adapter it is to be written into: it must fill
// the adapter's whole EEPROM (a file cut short would leave the old words behind the new ones),
// and it must carry the word that every image made for the adapter's MAC type carries (an image
// made for another device would write that device's settings and layout). A misfit is refused
// before any word is written.
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_eeprom.h"

VEM_STATUS _VemCheckEepromImageFits(KOR_ADAPTER_HANDLE handle, const VEM_IMAGE_HANDLE* image) {
    if (handle == nullptr || image == nullptr || image->ImageType != VEM_IMAGE_EEPROM) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t eepromWords = 0;
    const KOR_STATUS kor = KorGetEepromSize(handle, &eepromWords);
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", kor);
        return VEM_DEVICE_ERROR;
    }
    const uint32_t imageWords = image->PayloadSize;
    if (imageWords < eepromWords) {
        VemLogMessage(VEM_LOG_ERROR,
                      "\tThe EEPROM image does not fit this adapter: it holds %u words, the adapter's EEPROM %u "
                      "words. Nothing was written.\n",
                      imageWords, eepromWords);
        return VEM_NVM_IMAGE_NOT_COMPATIBLE;
    }
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(KorGetMacType(handle));
    if (facts == nullptr || facts->EepromImageMark.Mask == 0) {
        return VEM_SUCCESS;
    }
    const KOR_EEPROM_IMAGE_MARK& mark = facts->EepromImageMark;
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, mark.Word, &word);
    if (status == VEM_SUCCESS && (word & mark.Mask) == mark.Value) {
        return VEM_SUCCESS;
    }
    VemLogMessage(VEM_LOG_ERROR,
                  "\tThe EEPROM image does not fit this adapter: it was made for another device (its word 0x%X "
                  "is 0x%04X, an image for this adapter has 0x%04X in the bits 0x%04X). Nothing was written.\n",
                  mark.Word, word, mark.Value, mark.Mask);
    return VEM_NVM_IMAGE_NOT_COMPATIBLE;
}
