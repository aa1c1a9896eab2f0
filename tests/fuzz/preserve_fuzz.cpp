// Random device and image NVMs, whose pointer words are whatever the input holds, through
// the whole preservation step for a MAC type of every family, with a few EEPROM-map records
// of random places. The step must never crash or read outside either buffer (both are
// exact-size allocations, and the memory device refuses and counts reads outside itself),
// must hold no flash ownership afterwards, and must leave an image of its own size: merged
// on success, byte for byte unchanged on failure. The metadata parsers run on the image too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/vem_options.h"
#include "families/parvox/vem_parvox_preserve.h"
#include "families/selk/vem_selk_anvm.h"
#include "family_routines.h"
#include "kor_adapter_modules.h"
#include "kor_os.h"
#include "preserve/vem_preserve.h"

namespace {

constexpr KOR_MAC_TYPE kMacTypes[] = {0x45,    0x43,    0x42,    0x46,    0x48,    0x40,    0x30002,
                                      0x30003, 0x30004, 0x30005, 0x30006, 0x50001, 0x50003, 0x70002};
constexpr uint32_t kImageTypes[] = {VEM_IMAGE_EEPROM, VEM_IMAGE_FLASH, VEM_IMAGE_SR_BANKS, VEM_IMAGE_SR_MODULE};

VEM_STATUS CopyRoutine(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                       VEM_NVM_LOCATION* deviceRecord) {
    return _VemPreserveNvmRecord(device, image, imageRecord, deviceRecord);
}

void InstallFamilyRoutines() {
    VEM_FAMILY_PRESERVE_ROUTINES routines = {};
    family_routines::SetNamedSlots(&routines, CopyRoutine);
    for (uint32_t code = 1; code < VEM_FAMILY_ROUTINE_CODES; ++code) {
        routines.FunctionByCode[code] = code % 2 == 0 ? CopyRoutine : _VemPreserveSection;
    }
    VemSetFamilyPreserveRoutines(&routines);
}

uint16_t Word(const uint8_t* data, size_t size, size_t at) {
    return at + 1 < size ? (uint16_t)(data[at] | (data[at + 1] << 8)) : 0;
}

// Map records whose places come from the input.
void AddMapRecords(VEM_LIST* map, const uint8_t* data, size_t size) {
    for (uint32_t k = 0; k < 4; ++k) {
        const size_t at = 8 + 10 * k;
        if (at + 10 > size) {
            return;
        }
        VEM_NVMMAP_RECORD record = {};
        record.Id = 1 + data[at] % 3;
        record.Type = VEM_NVMMAP_RECORD_NVM;
        record.Nvm.Type = data[at + 1] % 3;
        record.Nvm.Offset1 = Word(data, size, at + 2);
        record.Nvm.Offset2 = data[at + 4];
        record.Nvm.Offset3 = data[at + 5];
        record.Nvm.Size = Word(data, size, at + 6) % 600;
        record.Nvm.Mask = Word(data, size, at + 8);
        record.Nvm.WriteValueValid = (uint16_t)(data[at] & 1);
        record.Nvm.WriteValue = (uint16_t)record.Nvm.Mask;
        VemListAddItemData(map, &record, sizeof(record));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The rule tables a MAC type takes are named by its family's facts, as the tool registers them.
    static const bool installed = (InstallFamilyRoutines(), KorRegisterAdapterMacTypeFacts() == KOR_SUCCESS);
    (void)installed;
    if (size < 48) {
        return 0;
    }
    const KOR_MAC_TYPE macType = kMacTypes[data[0] % (sizeof(kMacTypes) / sizeof(kMacTypes[0]))];
    const uint32_t eepromType = data[1] & 3;
    const uint32_t imageType = kImageTypes[(data[1] >> 2) % 4];
    if ((data[1] & 0x10) != 0) {
        VemSetOptionFlags(VEM_OPTION_OEM_D);
    } else {
        VemClearOptionFlags(VEM_OPTION_OEM_D);
    }
    const size_t body = size - 48;
    const size_t split = body == 0 ? 0 : (Word(data, size, 2) % (body + 1)) & ~(size_t)1;
    const uint8_t* deviceBytes = data + 48;
    const uint8_t* imageBytes = data + 48 + split;
    const size_t imageSize = (body - split) & ~(size_t)1;

    // The device: its EEPROM is the first part of its flash (or all of it without a flash).
    std::vector<uint8_t> flashBytes(deviceBytes, deviceBytes + split);
    std::vector<uint8_t>* flash = &flashBytes;
    const uint32_t eepromWords = eepromType == VEM_EEPROM_TYPE_NONE ? 0 : (uint32_t)(split / 2 / ((data[4] & 1) + 1));
    std::vector<uint16_t> eepromWordsCopy(eepromWords);
    std::vector<uint16_t>* eeprom = &eepromWordsCopy;
    if (eepromWords != 0) {
        memcpy(eeprom->data(), flash->data(), (size_t)eepromWords * 2);
    }
    VEM_MEMORY_NVM memory = {};
    memory.MacType = macType;
    memory.EepromType = eepromType;
    memory.Eeprom = eeprom->empty() ? nullptr : eeprom->data();
    memory.EepromWords = eepromWords;
    memory.Flash = flash->empty() ? nullptr : flash->data();
    memory.FlashBytes = (uint32_t)flash->size();
    memory.ETrackId = Word(data, size, 5) | 0x80000000u;
    memory.Identity.SubsystemVendorId = VEM_LESM_SUBSYSTEM_VENDOR_ID;
    memory.Identity.SubsystemId = VEM_LESM_SUBSYSTEM_ID;
    memory.VpdUnreadable = (data[4] & 2) != 0;
    memory.DeviceModules[0] = {0, 0, (uint32_t)(flash->size() / 2)};
    memory.DeviceModules[1] = {12, (uint32_t)(flash->size() / 2), (uint32_t)(flash->size() / 2)};
    memory.ImageModules[0] = {12, (uint32_t)(imageSize / 2), (uint32_t)(imageSize - imageSize / 2)};
    VEM_NVM_SOURCE source = VemMakeMemoryNvmSource(&memory);

    // The image, in an allocation of exactly its size.
    uint8_t* buffer = static_cast<uint8_t*>(malloc(imageSize == 0 ? 1 : imageSize));
    if (imageSize != 0) {
        memcpy(buffer, imageBytes, imageSize);
    }
    std::vector<uint8_t> before(buffer, buffer + imageSize);
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = imageType;
    image.Buffer = buffer;
    image.BufferSize = (uint32_t)imageSize;
    image.Payload = buffer;
    image.PayloadSize = imageType == VEM_IMAGE_EEPROM ? (uint32_t)(imageSize / 2) : (uint32_t)imageSize;
    if (imageType == VEM_IMAGE_SR_BANKS && (data[4] & 4) != 0) {
        image.ActiveBankOffset = (uint32_t)(imageSize / 2) & ~1u;
    }
    const uint32_t payloadSize = image.PayloadSize;

    VEM_LIST map;
    VemListInitialize(&map);
    AddMapRecords(&map, data, size);
    VEM_PRESERVE_REPORT report;
    VemInitializePreserveReport(&report);
    const VEM_STATUS status = VemPreserveImage(&source, &image, VemListGetCount(&map) != 0 ? &map : nullptr, &report);
    if (image.Payload != buffer || image.PayloadSize != payloadSize) {
        abort();  // the image must keep its place and size
    }
    if (status != VEM_STATUS_SUCCESS && imageSize != 0 && memcmp(before.data(), buffer, imageSize) != 0) {
        abort();  // a refused image is left as it was
    }
    if (memory.OwnershipDepth != 0 || memory.ReadsWithoutOwnership != 0) {
        abort();  // flash read only under ownership, and ownership always given back
    }
    uint32_t count = 0;
    _VemGetValidMetadataFcids(buffer, (uint32_t)imageSize, nullptr, &count);
    count = 0;
    _VemParseNvmMetadataFeatures(buffer, (uint32_t)imageSize, nullptr, &count);
    VEM_METADATA_FEATURE entries[8];
    count = 8;
    _VemParseNvmMetadataFeatures(buffer, (uint32_t)imageSize, entries, &count);

    VemFreePreserveReport(&report);
    VemListRemoveAllItems(&map);
    free(buffer);
    return 0;
}
