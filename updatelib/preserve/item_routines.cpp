// Preserve routines of the items that are more than a fixed run of words: signed blocks with
// a length word (iSCSI, VLAN), the part number in its two forms, the VPD, the alternate MAC
// addresses, modules sized by an attribute word, sections led by their own length, and the
// feature configuration the adapter merges itself. Each ends, as a rule, in the generic masked
// copy of local copies of the two records whose place or size it has adjusted.
#include <cstring>
#include <initializer_list>

#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "log/vem_log.h"
#include "preserve/preserve_internal.h"

namespace {

// First word of a valid iSCSI block. Device and image must both carry it before their length words
// are used as sizes.
constexpr uint16_t VEM_ISCSI_SIGNATURE = 0x5369;
// First word of a valid VLAN block. The device's word decides whether there is anything to carry
// over; the image's word only tells a skip from an error when the device's is wrong.
constexpr uint16_t VEM_VLAN_SIGNATURE = 0x4C56;
// Largest length word accepted from a device part-number block. An erased length word, 0xFFFF, is
// above it and so leaves the image's part number in place.
constexpr uint32_t VEM_PBA_MAX_WORDS = 6;

// The image size in 16-bit words, the unit of the offsets it is compared with. An odd last byte is
// not counted.
uint32_t _VemImageWords(const VEM_IMAGE_HANDLE* image) { return _VemGetImageByteSize(image) / 2; }

// Makes a copy of a record that points straight at a word offset already worked out, so the
// pointer steps of the original are not followed a second time. Fields not set here, such as Id
// and Mask, are carried over, and PreserveFunction is cleared so that the copy names no special
// routine.
VEM_NVM_LOCATION _VemDirect(const VEM_NVM_LOCATION& from, uint32_t offset, uint32_t size) {
    VEM_NVM_LOCATION copy = from;
    copy.Type = VEM_LOCATION_DIRECT;
    copy.Offset1 = offset;
    copy.Offset2 = 0;
    copy.Offset3 = 0;
    copy.Offset4 = 0;
    copy.Size = size;
    copy.PreserveFunction = nullptr;
    return copy;
}

// Module size in words from a module attribute word: entries (bits 5-15) x entry unit.
uint32_t _VemModuleWords(uint16_t attributes) {
    // Bits 0-2 choose the entry unit: 0 gives 2 words, 1 gives 4, and other codes give 16. For
    // 0x0061 the entry count is 0x61 >> 5 = 3 and the code is 1, so the module has 12 words. The
    // largest result is 2047 x 16 = 32752, so the product cannot overflow.
    const uint32_t unitCode = attributes & 0x7;
    const uint32_t unit = unitCode == 0 ? 2 : (unitCode == 1 ? 4 : 16);
    return (uint32_t)(attributes >> 5) * unit;
}

// The common prologue of the signed-block routines: the EEPROM size, and the image offset
// inside both the EEPROM and the image (its length word included).
VEM_STATUS _VemCheckBlockOffset(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t imageOffset,
                                const char* message) {
    // The message passed in is a format string that must take two numbers, the offset and the
    // limit it broke. The limit printed is the EEPROM size in the first check and the image size
    // in the second.
    uint32_t type = 0;
    uint32_t words = 0;
    const KOR_STATUS info = device->Ops->GetEepromInfo(device->Context, &type, &words);
    if (info != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetEepromSize error", info);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    if (imageOffset > words) {
        VemLogMessage(VEM_LOG_ERROR, message, imageOffset, words);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    // The offset and the word after it must both exist, because callers go on to read a signature
    // and a length there. In an image of 0x100 words the last accepted offset is 0xFE. The sum is
    // made in 64 bits so that an offset near the 32-bit limit cannot wrap to a small number.
    if ((uint64_t)imageOffset + 1 >= _VemImageWords(image)) {
        VemLogMessage(VEM_LOG_ERROR, message, imageOffset, _VemImageWords(image));
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

// The block of `bytes` bytes from the image offset must lie inside the image.
VEM_STATUS _VemCheckBlockEnd(const VEM_IMAGE_HANDLE* image, uint32_t imageOffset, uint32_t bytes, const char* message) {
    // The length is in bytes and the offset in words, hence the division; an odd byte is dropped.
    // A block of 0x20 bytes at 0x7F0 ends at 0x800 and just fits an image of 0x800 words, since
    // only an end beyond the size is refused.
    if ((uint64_t)imageOffset + bytes / 2 > _VemImageWords(image)) {
        VemLogMessage(VEM_LOG_ERROR, message, imageOffset, _VemImageWords(image));
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

// Runs the generic copy with sizes read from the blocks themselves. The sizes go into local
// copies, because the caller's records may be used again and must keep their configured sizes. The
// two sizes may differ; the signed-block callers have by then made sure that the image's is not
// the smaller.
VEM_STATUS _VemCopyWithSizes(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const VEM_NVM_LOCATION* imageRecord,
                             const VEM_NVM_LOCATION* deviceRecord, uint32_t imageSize, uint32_t deviceSize) {
    VEM_NVM_LOCATION imageCopy = *imageRecord;
    VEM_NVM_LOCATION deviceCopy = *deviceRecord;
    imageCopy.Size = imageSize;
    deviceCopy.Size = deviceSize;
    imageCopy.PreserveFunction = nullptr;
    deviceCopy.PreserveFunction = nullptr;
    const VEM_STATUS status = _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
    }
    return status;
}

}  // namespace

// Gives 0 when there is no source or no operations table, so callers can pass the result to a
// rules lookup without checks of their own.
KOR_MAC_TYPE _VemDeviceMacType(const VEM_NVM_SOURCE* device) {
    return (device != nullptr && device->Ops != nullptr) ? device->Ops->GetMacType(device->Context) : 0;
}

// Turns both records into offsets, the image's first; when that fails the device is not consulted
// and its offset stays as the caller set it. VEM_PRESERVE_NOT_USED from either side is handed back
// as it is, and the routines that call this turn it into success, since an absent item leaves
// nothing to preserve. The skipping flag changes only the trace text.
VEM_STATUS _VemResolvePair(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                           const VEM_NVM_LOCATION* imageRecord, const VEM_NVM_LOCATION* deviceRecord,
                           VEM_NVM_OFFSET* imageOffset, VEM_NVM_OFFSET* deviceOffset, bool skipping) {
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, imageOffset, *imageRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace(skipping ? "Image NVM location (0x%X 0x%X 0x%X) is not set. Skipping.\n"
                               : "Image NVM location (0x%X 0x%X 0x%X) is not set.\n",
                      imageRecord->Offset1, imageRecord->Offset2, imageRecord->Offset3);
        return status;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    status = _VemGetNvmLocation(device, deviceOffset, *deviceRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace(skipping ? "Device NVM location (0x%X 0x%X 0x%X) is not set. Skipping.\n"
                               : "Device NVM location (0x%X 0x%X 0x%X) is not set.\n",
                      deviceRecord->Offset1, deviceRecord->Offset2, deviceRecord->Offset3);
        return status;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
    }
    return status;
}

// Checks place, signature and length on both sides before the first write, so a refusal by one of
// these checks leaves the image as it was. The device's block may be shorter than the image's but
// not longer.
VEM_STATUS _VemPreserveIscsi(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                             VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    VEM_STATUS status = _VemResolvePair(device, image, imageRecord, deviceRecord, &at, &from, true);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    const char* exceeds = "Image iSCSI offset exceeds image size (offset=0x%X, image size=0x%X).\n";
    // Must come before the image reads below: it ensures that both the signature word and the
    // length word after it lie inside the image.
    status = _VemCheckBlockOffset(device, image, at.Offset, exceeds);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint16_t deviceSignature = 0;
    uint16_t deviceLength = 0;
    if (_VemReadDeviceWord(device, from.Offset, &deviceSignature) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    // The signature is checked before the length word is read, as a length from something that is
    // not an iSCSI block would give a meaningless copy size.
    if (deviceSignature != VEM_ISCSI_SIGNATURE) {
        VemLogMessage(VEM_LOG_ERROR, "Device iSCSI block signature incorrect.\n");
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    uint16_t imageSignature = 0;
    uint16_t imageLength = 0;
    status = _VemGetImageValue16(image, at.Offset, &imageSignature);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    if (imageSignature != VEM_ISCSI_SIGNATURE) {
        VemLogMessage(VEM_LOG_ERROR, "Image iSCSI block signature incorrect.\n");
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    if (_VemReadDeviceWord(device, from.Offset + 1, &deviceLength) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    status = _VemGetImageValue16(image, at.Offset + 1, &imageLength);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    // Both lengths are in bytes. A device block that is longer would run over whatever follows the
    // image's block, so it is refused and not cut short.
    if (imageLength < deviceLength) {
        VemLogMessage(VEM_LOG_ERROR, "Image iSCSI block size to small (image block size=%d, adapter=%d).\n",
                      imageLength, deviceLength);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    // The larger of the two lengths is tested, which covers the device's as well.
    status = _VemCheckBlockEnd(image, at.Offset, imageLength, exceeds);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    // Bytes become words here: an image length of 0x40 and a device length of 0x30 give copy sizes
    // of 32 and 24 words.
    return _VemCopyWithSizes(device, image, imageRecord, deviceRecord, imageLength / 2u, deviceLength / 2u);
}

// Guards the generic copy with a size limit and, where the adapter offers it, a check of the
// device's own VPD. The records are passed on unchanged, so their configured places and sizes
// apply.
VEM_STATUS _VemPreserveVPD(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                           VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // A VPD area is at most 512 words; a record that asks for more (from a preservation
    // module or an EEPROM map) is refused rather than read past the area.
    if (imageRecord->Size > VEM_VPD_MAX_WORDS || deviceRecord->Size > VEM_VPD_MAX_WORDS) {
        VEM_TRACE_FAILURE("VPD area larger than 512 words", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The hook is optional; without it the copy goes ahead unchecked. When it fails, the result is
    // VEM_PRESERVE_SKIPPED and the image keeps its own VPD, so unreadable device data does not
    // replace it.
    if (device->Ops->CheckVpd != nullptr) {
        const KOR_STATUS loaded = device->Ops->CheckVpd(device->Context);
        if (loaded != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("LoadVPD warning.", loaded);
            return VEM_PRESERVE_SKIPPED;
        }
    }
    return _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
}

// Follows the same path as the iSCSI routine, with three differences: both offsets must be word
// offsets, offset 0 means that there is no block, and the length is only the high byte of the
// second word.
VEM_STATUS _VemPreserveVlanConf(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    VEM_STATUS status = _VemResolvePair(device, image, imageRecord, deviceRecord, &at, &from, true);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    // The offsets are used below as word indexes, so another offset type would address the wrong
    // place.
    if (at.Type != VEM_OFFSET_WORD) {
        VEM_TRACE_FAILURE("ImageOffset.Type != VEM_OFFSET_WORD error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (from.Type != VEM_OFFSET_WORD) {
        VEM_TRACE_FAILURE("DeviceOffset.Type != VEM_OFFSET_WORD error", VEM_STATUS_BAD_PARAMETER);
        return VEM_STATUS_BAD_PARAMETER;
    }
    // A zero offset on either side ends the item with success. Going on would treat word 0 of the
    // NVM as the start of a VLAN block.
    if (at.Offset == 0 || from.Offset == 0) {
        VemDebugTrace("VLAN Configuration block is not present. Skipping.\n");
        return VEM_STATUS_SUCCESS;
    }
    const char* exceeds = "Image VLAN Configuration offset exceeds image size (offset=0x%X, image size=0x%X).\n";
    status = _VemCheckBlockOffset(device, image, at.Offset, exceeds);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    uint16_t deviceSignature = 0;
    uint16_t imageSignature = 0;
    if (_VemReadDeviceWord(device, from.Offset, &deviceSignature) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    status = _VemGetImageValue16(image, at.Offset, &imageSignature);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    // Without a valid device block there is nothing to carry over. If the image has a valid one,
    // it stays in place and the item succeeds with a warning; if neither has one, the item fails.
    if (deviceSignature != VEM_VLAN_SIGNATURE) {
        if (imageSignature == VEM_VLAN_SIGNATURE) {
            VemLogMessage(VEM_LOG_WARNING,
                          "VLAN Configuration block signature incorrect in device. Skipping VLAN preservation.\n");
            return VEM_STATUS_SUCCESS;
        }
        VemLogMessage(VEM_LOG_ERROR,
                      "VLAN Configuration block signature incorrect in device and in image to update.\n");
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    uint16_t deviceWord = 0;
    uint16_t imageWord = 0;
    if (_VemReadDeviceWord(device, from.Offset + 1, &deviceWord) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    status = _VemGetImageValue16(image, at.Offset + 1, &imageWord);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    // Only the high byte is the length, in bytes. A word of 0x1A03 gives 0x1A = 26 bytes, so 13
    // words are copied; the low byte plays no part in the size.
    const uint32_t deviceLength = deviceWord >> 8;
    const uint32_t imageLength = imageWord >> 8;
    if (imageLength < deviceLength) {
        VemLogMessage(VEM_LOG_ERROR,
                      "Image VLAN Configuration block size to small (image block size=%d, adapter=%d).\n", imageLength,
                      deviceLength);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    // A length of one byte is at most 255, so the block spans no more than 127 words from the
    // offset.
    status = _VemCheckBlockEnd(image, at.Offset, imageLength, exceeds);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    return _VemCopyWithSizes(device, image, imageRecord, deviceRecord, imageLength / 2, deviceLength / 2);
}

// Either blanks the image's addresses or falls through to the generic copy, depending on the two
// resolved places. The offsets worked out here serve only that choice and the blanking; the
// generic copy is given the original records.
VEM_STATUS _VemPreserveAltMacAddress(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                     VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    // A place that is not set is only traced; any other failure (a device read that failed,
    // a place past the NVM) ends the item rather than letting a half-computed place decide.
    VEM_STATUS status = _VemGetNvmLocationFromBuffer(device, image, &at, *imageRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Image NVM location (0x%X 0x%X 0x%X) is not set.\n", imageRecord->Offset1, imageRecord->Offset2,
                      imageRecord->Offset3);
        at = {};
    } else if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    status = _VemGetNvmLocation(device, &from, *deviceRecord);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Device NVM location (0x%X 0x%X 0x%X) is not set.\n", deviceRecord->Offset1,
                      deviceRecord->Offset2, deviceRecord->Offset3);
        from = {};
    } else if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    if (from.Offset == 0xFFFF && at.Offset != 0xFFFF) {
        // The device has no alternate addresses: the image's are blanked.
        if ((uint64_t)at.Offset + imageRecord->Size > _VemImageWords(image)) {
            VEM_TRACE_FAILURE("Alternate MAC block exceeds the image", VEM_STATUS_OUT_OF_RANGE);
            return VEM_STATUS_OUT_OF_RANGE;
        }
        // The whole run was checked against the image beforehand, so a block that does not fit is
        // refused before a word changes. A write that fails midway returns at once and leaves the
        // earlier words blanked.
        for (uint32_t i = 0; i < imageRecord->Size; ++i) {
            status = _VemSetImageValue16(image, at.Offset + i, 0xFFFF);
            if (status != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
                return status;
            }
        }
        return VEM_STATUS_SUCCESS;
    }
    // Reached also when both places are 0xFFFF, so that case is left to the generic copy.
    return _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
}

// Handles a part number stored in place or through a pointer. Offset1 is used directly as a word
// offset, with no pointer steps of the record followed. If form or size differ between device and
// image, or the device's length is too large, the image keeps its own part number and the item
// still counts as a success; only failed reads are errors.
VEM_STATUS _VemPreservePba(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                           VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // Two words are needed from each side: the first tells the form, and in the pointer form the
    // second is the offset of the part-number block.
    uint16_t image0 = 0;
    uint16_t image1 = 0;
    VEM_STATUS status = _VemGetImageValue16(image, imageRecord->Offset1, &image0);
    if (status == VEM_STATUS_SUCCESS) {
        status = _VemGetImageValue16(image, imageRecord->Offset1 + 1, &image1);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    uint16_t device0 = 0;
    uint16_t device1 = 0;
    if (_VemReadDeviceWord(device, deviceRecord->Offset1, &device0) != VEM_STATUS_SUCCESS ||
        _VemReadDeviceWord(device, deviceRecord->Offset1 + 1, &device1) != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
        return VEM_PRESERVE_UPDATE_ERROR;
    }
    // The in-place form is assumed first, with the record's own offset and size. Either copy is
    // replaced below when its first word is the pointer mark.
    VEM_NVM_LOCATION imageCopy = _VemDirect(*imageRecord, imageRecord->Offset1, imageRecord->Size);
    VEM_NVM_LOCATION deviceCopy = _VemDirect(*deviceRecord, deviceRecord->Offset1, deviceRecord->Size);
    const bool imagePointer = image0 == VEM_PBA_POINTER_MARK;
    if (imagePointer) {
        uint16_t length = 0;
        status = _VemGetImageValue16(image, image1, &length);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        // The first word of the block is its length, and the copied run starts at that word. With
        // a pointer of 0x200 and a length of 6, words 0x200 to 0x205 are covered, so the length
        // word is counted in the 6.
        imageCopy = _VemDirect(*imageRecord, image1, length);
    }
    if (device0 == VEM_PBA_POINTER_MARK) {
        uint16_t length = 0;
        if (_VemReadDeviceWord(device, device1, &length) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_UPDATE_ERROR);
            return VEM_PRESERVE_UPDATE_ERROR;
        }
        // Only the device's length has an explicit limit. The image's is held to it by the size
        // comparison further down, which lets only equal sizes through.
        if (length > VEM_PBA_MAX_WORDS) {
            VemLogMessage(VEM_LOG_WARNING, "Can't preserve PBA. Device PBA size is incorrect.\n");
            return VEM_STATUS_SUCCESS;
        }
        deviceCopy = _VemDirect(*deviceRecord, device1, length);
        // The device has a pointer here but the image has its part number in place. Copying would
        // put a block with a leading length word over plain text words, so nothing is written.
        if (!imagePointer) {
            VemDebugTrace("Can't preserve PBA. PBA format does not match.\n");
            return VEM_STATUS_SUCCESS;
        }
    } else if (imagePointer) {
        VemDebugTrace("Can't preserve PBA. PBA format does not match.\n");
        return VEM_STATUS_SUCCESS;
    }
    // Equal sizes are required in both forms, so a part number is neither cut short nor mixed with
    // the rest of an older, longer one.
    if (deviceCopy.Size != imageCopy.Size) {
        VemLogMessage(VEM_LOG_WARNING,
                      "Can't preserve PBA. PBA size does not match (Device PBA size: %d, Buffer PBA "
                      "size: %d).\n",
                      deviceCopy.Size, imageCopy.Size);
        return VEM_STATUS_SUCCESS;
    }
    return _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
}

namespace {

// The common prologue of the attribute-sized module routines: both records resolved to their
// module, and the module attribute word (two words in) read from the device and the image.
// VEM_PRESERVE_NOT_USED when the module is absent.
VEM_STATUS _VemReadModuleAttributes(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                    const VEM_NVM_LOCATION* imageRecord, const VEM_NVM_LOCATION* deviceRecord,
                                    VEM_NVM_OFFSET* at, VEM_NVM_OFFSET* from, uint16_t* deviceAttributes,
                                    uint16_t* imageAttributes) {
    // The checks for both module routines are made here, before the resolved offsets are used, so
    // those routines have none of their own.
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemResolvePair(device, image, imageRecord, deviceRecord, at, from, false);
    if (status != VEM_STATUS_SUCCESS) {
        return status;
    }
    // The attribute word is the third word of the module, and the module's data starts right after
    // it. For a module at 0x400 the attributes are at 0x402 and the data at 0x403.
    status = _VemReadDeviceWord(device, from->Offset + 2, deviceAttributes);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", status);
        return status;
    }
    status = _VemGetImageValue16(image, at->Offset + 2, imageAttributes);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
    }
    return status;
}

}  // namespace

// Copies the data of a module whose size comes from its attribute word. The two leading words and
// the attribute word itself are outside the copied range.
VEM_STATUS _VemPreserveModule2(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                               VEM_NVM_LOCATION* deviceRecord) {
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    uint16_t deviceAttributes = 0;
    uint16_t imageAttributes = 0;
    VEM_STATUS status = _VemReadModuleAttributes(device, image, imageRecord, deviceRecord, &at, &from,
                                                 &deviceAttributes, &imageAttributes);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    // Equal attributes mean an equal entry count and unit, so one size serves both sides below.
    // Different attributes would pair entries of different layouts, so the item is refused before
    // any write.
    if (deviceAttributes != imageAttributes) {
        VemLogMessage(VEM_LOG_ERROR,
                      "Image and device module attributes differ (attributes: image=0x%X, device=0x%X).\n",
                      imageAttributes, deviceAttributes);
        return VEM_PRESERVE_SIZES_DIFFER;
    }
    const uint32_t words = _VemModuleWords(deviceAttributes);
    // With attributes 0x0061 on both sides and the image's module at 0x400, the copy covers 12
    // words, 0x403 to 0x40E.
    VEM_NVM_LOCATION imageCopy = _VemDirect(*imageRecord, at.Offset + 3, words);
    VEM_NVM_LOCATION deviceCopy = _VemDirect(*deviceRecord, from.Offset + 3, words);
    return _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
}

// Copies every second word of the module's data, starting with the first, and leaves the words
// between them as the image has them. It does its own masked copy for this. In parameter mode it
// writes nothing to the image and only tells the caller where the data is.
VEM_STATUS _VemPreserveModule2DataLow(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    uint16_t deviceAttributes = 0;
    uint16_t imageAttributes = 0;
    VEM_STATUS status = _VemReadModuleAttributes(device, image, imageRecord, deviceRecord, &at, &from,
                                                 &deviceAttributes, &imageAttributes);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    const uint32_t words = _VemModuleWords(deviceAttributes);
    // In parameter mode the caller's records are the output: both are rewritten to direct records
    // of the data area. This comes before the attributes are compared, so differing attributes do
    // not stop it, and both sizes come from the device's attribute word.
    if (_VemIsParameterMode(imageRecord, deviceRecord)) {
        const uint32_t keep = imageRecord->Attribute;
        *imageRecord = _VemDirect(*imageRecord, at.Offset + 3, words);
        imageRecord->Attribute = keep;
        const uint32_t keepDevice = deviceRecord->Attribute;
        *deviceRecord = _VemDirect(*deviceRecord, from.Offset + 3, words);
        deviceRecord->Attribute = keepDevice;
        return VEM_STATUS_SUCCESS;
    }
    if (deviceAttributes != imageAttributes) {
        VemDebugTrace("Image and device module attributes differ (attributes: image=0x%X, device=0x%X)\n",
                      imageAttributes, deviceAttributes);
        return VEM_PRESERVE_SIZES_DIFFER;
    }
    // An entry count of 0 means there is no data. This returns before the buffer read and notes no
    // outcome for the item.
    if (words == 0) {
        VemDebugTrace("Skipping preserve:: Id: %d, Device: Offset=0x%X, Size=%d [0x%X]; Buffer: Offset=0x%X, Size=%d "
                      "[0x%X]\n",
                      imageRecord->Id, from.Offset + 3, 0, deviceRecord->Mask, at.Offset + 3, 0, imageRecord->Mask);
        return VEM_STATUS_SUCCESS;
    }
    // The image range is checked before the device is read, so a module that does not fit costs no
    // device access and leaves the image untouched.
    if ((uint64_t)at.Offset + 3 + words > _VemImageWords(image)) {
        VEM_TRACE_FAILURE("Module exceeds the image", VEM_STATUS_OUT_OF_RANGE);
        return VEM_STATUS_OUT_OF_RANGE;
    }
    VEM_IMAGE_HANDLE region = {};
    const VEM_NVM_OFFSET first = {VEM_OFFSET_WORD, from.Offset + 3};
    // The device's words are read in one go into a temporary image handle. The loop then addresses
    // that buffer from 0, while the image is addressed from the start of its data area.
    status = _VemReadNvmBuffer(device, first, words, &region);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmBuffer error", status);
        return status;
    }
    VemDebugTrace("Preserve:: Id: %d, Device: Offset=0x%X, Size=%d [0x%X]; Buffer: Offset=0x%X, Size=%d [0x%X]\n",
                  imageRecord->Id, from.Offset + 3, words, deviceRecord->Mask, at.Offset + 3, words, imageRecord->Mask);
    // The image record's mask governs the merge; the device record's mask is only traced.
    const uint16_t mask = imageRecord->Mask;
    // The step of 2 selects the words: for 12 words, k takes 0, 2, 4, 6, 8 and 10. The status is
    // part of the loop condition, so the first failure ends the copy, with the words already
    // merged left in the image.
    for (uint32_t k = 0; k < words && status == VEM_STATUS_SUCCESS; k += 2) {
        uint16_t fresh = 0;
        uint16_t old = 0;
        status = _VemGetImageValue16(&region, k, &fresh);
        if (status == VEM_STATUS_SUCCESS) {
            status = _VemGetImageValue16(image, at.Offset + 3 + k, &old);
        }
        if (status == VEM_STATUS_SUCCESS) {
            // Bits set in the mask come from the device and the others stay. With mask 0x0FFF,
            // device word 0x1234 and image word 0xABCD the result is 0xA234.
            status = _VemSetImageValue16(image, at.Offset + 3 + k, (uint16_t)((fresh & mask) | (old & ~mask)));
        }
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
        }
    }
    // The loop reports failure through the status and does not return, so that the temporary
    // buffer is freed on both outcomes.
    _VemFreeImageData(&region);
    if (status == VEM_STATUS_SUCCESS) {
        const VEM_NVM_OFFSET to = {VEM_OFFSET_WORD, at.Offset + 3};
        // Noted only after a complete copy. The size given is the whole data area, including the
        // words that were stepped over.
        _VemNoteOutcome(device, imageRecord->Id, VEM_KEPT, 0, &to, &first, words);
    }
    return status;
}

// Copies a section that starts with its own length word. The image record's Attribute picks one of
// three ways to get the copy size. Optional fixups then put chosen bits of the image back or flip
// them; they are prepared before the copy and applied after it. The fixup array is changed: Apply
// is set anew for each entry on the way, and Value may be.
VEM_STATUS _VemPreserveSectionEx(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord, VEM_PF_ALLOCATION_FIXUP* fixups, uint32_t fixupCount) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || deviceRecord == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_OFFSET at = {};
    VEM_NVM_OFFSET from = {};
    VEM_STATUS status = _VemResolvePair(device, image, imageRecord, deviceRecord, &at, &from, false);
    if (status != VEM_STATUS_SUCCESS) {
        return status == VEM_PRESERVE_NOT_USED ? VEM_STATUS_SUCCESS : status;
    }
    uint16_t deviceLength = 0;
    uint16_t imageLength = 0;
    status = _VemReadDeviceWord(device, from.Offset, &deviceLength);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", status);
        return status;
    }
    status = _VemGetImageValue16(image, at.Offset, &imageLength);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    // Place and size are adjusted in local copies, so the caller's records stay as configured
    // except in the parameter-mode branch below.
    VEM_NVM_LOCATION imageCopy = *imageRecord;
    VEM_NVM_LOCATION deviceCopy = *deviceRecord;
    imageCopy.PreserveFunction = nullptr;
    deviceCopy.PreserveFunction = nullptr;
    if (imageRecord->Attribute == VEM_PRESERVE_ATTR_SECTION_LENGTH) {
        // Moves the start past the length word, so the image keeps its own length. The step goes
        // into the last offset that the record type uses: Offset1 for a direct place, Offset2
        // behind one pointer, Offset3 behind two. Adding it to an earlier offset would pick a
        // different pointer word.
        for (VEM_NVM_LOCATION* copy : {&imageCopy, &deviceCopy}) {
            if (copy->Type == VEM_LOCATION_DIRECT) {
                copy->Offset1 += 1;
            } else if (copy->Type == VEM_LOCATION_POINTER) {
                copy->Offset2 += 1;
            } else if (copy->Type == VEM_LOCATION_POINTER2) {
                copy->Offset3 += 1;
            }
        }
        // The sizes are the two length words as read, without the word itself, and may differ
        // here.
        imageCopy.Size = imageLength;
        deviceCopy.Size = deviceLength;
    } else if (imageRecord->Attribute == VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH) {
        // 0 and 0xFFFF count as no length, the latter being what an erased word reads. If neither
        // side has a usable length, nothing is copied and the item succeeds.
        const bool deviceValid = deviceLength >= 1 && deviceLength <= 0xFFFE;
        const bool imageValid = imageLength >= 1 && imageLength <= 0xFFFE;
        if (!deviceValid && !imageValid) {
            return VEM_STATUS_SUCCESS;
        }
        // Takes the larger usable length, or the only one there is. With 0x10 on the device and
        // 0x14 in the image both sizes become 0x15, as the length word is copied too.
        uint32_t length = deviceValid ? deviceLength : imageLength;
        if (deviceValid && imageValid && imageLength > deviceLength) {
            length = imageLength;
        }
        imageCopy.Size = length + 1;
        deviceCopy.Size = length + 1;
    } else {
        // Without either attribute the lengths must match, and a difference ends the item with no
        // change to the image.
        if (imageLength != deviceLength) {
            // In parameter mode the caller also gets both real places and sizes through its
            // records, while the status still reports the difference. Lengths of 0x20 in the image
            // and 0x1E on the device give sizes of 33 and 31 words.
            if (_VemIsParameterMode(imageRecord, deviceRecord)) {
                const uint32_t keepImage = imageRecord->Attribute;
                const uint32_t keepDevice = deviceRecord->Attribute;
                *imageRecord = _VemDirect(*imageRecord, at.Offset, imageLength + 1u);
                *deviceRecord = _VemDirect(*deviceRecord, from.Offset, deviceLength + 1u);
                imageRecord->Attribute = keepImage;
                deviceRecord->Attribute = keepDevice;
            }
            return VEM_PRESERVE_SIZES_DIFFER;
        }
        // One word is added because the copy starts at the length word, which the length does not
        // count.
        imageCopy.Size = deviceLength + 1u;
        deviceCopy.Size = deviceLength + 1u;
    }
    if (fixups != nullptr && fixupCount != 0) {
        uint16_t deviceVersion = 0;
        uint16_t imageVersion = 0;
        // The structure versions of device and image decide which fixups apply. Both are read
        // before the copy, so a failed read ends the item while the image is still unchanged.
        if (device->Ops->ReadEeprom16(device->Context, VEM_NVM_STRUCT_VERSION_WORD, &deviceVersion) != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadEeprom16 error", VEM_PRESERVE_DEVICE_ERROR);
            return VEM_PRESERVE_DEVICE_ERROR;
        }
        status = _VemGetImageValue16(image, VEM_NVM_STRUCT_VERSION_WORD, &imageVersion);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        for (uint32_t i = 0; i < fixupCount; ++i) {
            VEM_PF_ALLOCATION_FIXUP& fix = fixups[i];
            // Reset first, so a value left by an earlier call with the same array cannot make a
            // fixup apply now.
            fix.Apply = false;
            // A threshold of 0 applies in all cases. Otherwise the two versions must lie on
            // opposite sides of it: with threshold 0x20, a device at 0x1F and an image at 0x21
            // qualify, while 0x21 and 0x30 do not. The direction of the change does not matter.
            const bool qualifies =
                fix.Threshold == 0 || ((deviceVersion >= fix.Threshold) != (imageVersion >= fix.Threshold));
            if (!qualifies) {
                continue;
            }
            if (fix.Kind == VEM_FIXUP_RESTORE) {
                // The image's word has to be saved now, because the copy below may overwrite it.
                // The offset counts from the section's length word, even when the copy itself
                // starts one word later.
                status = _VemGetImageValue16(image, at.Offset + fix.Offset, &fix.Value);
                if (status != VEM_STATUS_SUCCESS) {
                    VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
                    return status;
                }
                fix.Apply = true;
            } else if (fix.Kind == VEM_FIXUP_TOGGLE) {
                fix.Apply = true;
            }
        }
    }
    status = _VemPreserveNvmRecord(device, image, &imageCopy, &deviceCopy);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPreserveNvmRecord error", status);
        return status;
    }
    // Must run after the copy, which would otherwise overwrite the corrected bits. Each fixup
    // reads the word again, so several fixups on one word build on each other in array order.
    for (uint32_t i = 0; fixups != nullptr && i < fixupCount; ++i) {
        const VEM_PF_ALLOCATION_FIXUP& fix = fixups[i];
        if (!fix.Apply) {
            continue;
        }
        uint16_t w = 0;
        status = _VemGetImageValue16(image, at.Offset + fix.Offset, &w);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        // A restore takes the masked bits from the saved word: copied 0xABCD, saved 0x1234 and
        // mask 0x00FF give 0xAB34. A toggle flips the masked bits: 0xABCD with mask 0x0001 gives
        // 0xABCC.
        w = fix.Kind == VEM_FIXUP_RESTORE ? (uint16_t)((w & ~fix.Mask) | (fix.Value & fix.Mask))
                                          : (uint16_t)(w ^ fix.Mask);
        status = _VemSetImageValue16(image, at.Offset + fix.Offset, w);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemSetImageValue16 error", status);
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

// The section copy without fixups, in the four-argument form that a preserve function has.
VEM_STATUS _VemPreserveSection(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                               VEM_NVM_LOCATION* deviceRecord) {
    return _VemPreserveSectionEx(device, image, imageRecord, deviceRecord, nullptr, 0);
}

// Hands the image's bytes to the adapter, which merges the device's feature configuration into
// them itself; the generic copy is not used. In parameter mode the family's routine then fills in
// both records.
VEM_STATUS _VemPreserveFeatureConfig(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                     VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord) {
    if (device == nullptr || image == nullptr || imageRecord == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    // The operation is optional. A source without it counts as not implemented, which the next
    // check treats as a failure and not as a skip.
    const KOR_STATUS merged = device->Ops->PreserveFeatureConfig != nullptr
                                  ? device->Ops->PreserveFeatureConfig(device->Context, image->Payload,
                                                                       _VemGetImageByteSize(image), deviceRecord)
                                  : VEM_KOR_NOT_IMPLEMENTED;
    // A device where the feature is not enabled has nothing to merge, so this code passes as
    // success.
    if (merged != KOR_SUCCESS && merged != VEM_KOR_FEATURE_NOT_ENABLED) {
        VEM_TRACE_FAILURE("_KorPreserveFeatureConfig error", merged);
        result = VEM_PRESERVE_BAD_IMAGE;
    }
    if (!_VemIsParameterMode(imageRecord, deviceRecord)) {
        return result;
    }
    const VEM_FAMILY_PRESERVE_ROUTINES& family = _VemFamilyRoutines();
    const VEM_FAMILY_PRESERVE_RULES* rules = _VemGetFamilyPreserveRules(_VemDeviceMacType(device));
    // All three must hold: the MAC type has family rules, the rules ask for feature parameters,
    // and the routine is installed. The slots start empty, so VemSetFamilyPreserveRoutines has to
    // be called first for parameter mode to work.
    if (rules == nullptr || !rules->FeatureConfigParameters || family.FeatureConfigParameters == nullptr) {
        VEM_TRACE_FAILURE("_VemGetFeatureConfigParameters error", VEM_STATUS_NOT_AVAILABLE);
        return VEM_STATUS_NOT_AVAILABLE;
    }
    // The routine is called once per record: with the image for the image's record, then with a
    // null image for the device's. The second call is made only if the first succeeds.
    VEM_STATUS status = family.FeatureConfigParameters(device, image, imageRecord);
    if (status == VEM_STATUS_SUCCESS) {
        status = family.FeatureConfigParameters(device, nullptr, deviceRecord);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetFeatureConfigParameters error", status);
    }
    return status;
}
