// Feeds arbitrary bytes as a netlist image and as an image holding a GFID section: the
// identifier parser and the section reader must stay inside the image, and what they accept
// must be what the formats allow. The first byte chooses the image kind (flat bytes, words,
// a shadow-RAM module, a two-bank image); the next two, for the GFID, the section's word index.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/vem_device.h"
#include "modules/vem_gfid.h"
#include "modules/vem_netlist.h"

namespace {

VEM_IMAGE_HANDLE Image(uint32_t kind, std::vector<uint8_t>& bytes) {
    static const uint32_t kTypes[] = {VEM_IMAGE_FLASH, VEM_IMAGE_ID_EEPROM, VEM_IMAGE_SR_MODULE, VEM_IMAGE_SR_BANKS};
    VEM_IMAGE_HANDLE image = {};
    image.ImageType = kTypes[kind % 4];
    image.Buffer = image.Payload = bytes.empty() ? nullptr : bytes.data();
    image.BufferSize = (uint32_t)bytes.size();
    image.PayloadSize = image.ImageType == VEM_IMAGE_ID_EEPROM ? image.BufferSize / 2 : image.BufferSize;
    return image;
}

uint32_t PayloadBytes(const VEM_IMAGE_HANDLE& image) {
    return image.ImageType == VEM_IMAGE_ID_EEPROM ? 2 * image.PayloadSize : image.PayloadSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1u << 18) {
        return 0;
    }
    static std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    const uint32_t kind = data[0];
    const uint32_t index = (uint32_t)(data[1] | (data[2] << 8));
    std::vector<uint8_t> bytes(data + 3, data + size);

    // The netlist identifier (flat and word images only: the kinds a netlist file is read as).
    {
        VEM_IMAGE_HANDLE image = Image(kind % 2, bytes);
        const uint8_t* start = image.Payload;
        const uint32_t before = PayloadBytes(image);
        if (_VemReadNetlistVersionFromBuffer(device.get(), &image) == VEM_STATUS_SUCCESS) {
            const uint32_t after = PayloadBytes(image);
            const uint32_t skipped = (uint32_t)(image.Payload - start);
            if ((skipped != 0 && skipped != 4) || after == 0 || after > before) {
                __builtin_trap();
            }
            const VEM_DEVICE_NETLIST_ID& id = device->NetlistModule.ImageNetlistId;
            if (_VemDoesNetlistMapSupportVersion(&id)) {
                // The block that was read lies wholly inside what is left of the image.
                const uint32_t n = (uint32_t)(image.Payload[2] | (image.Payload[3] << 8)) & 0x3FF;
                if (8u + 4u * n + 96u > after || id.Major > 166666665u || id.Minor > 166666665u ||
                    id.Type > 166666665u) {
                    __builtin_trap();
                }
            }
        }
    }
    // The GFID section, at the word index and through the image's shadow-RAM pointer.
    {
        VEM_IMAGE_HANDLE image = Image(kind, bytes);
        VEM_GFID gfid = {};
        if (_VemReadGfid(device.get(), &image, index, &gfid) == VEM_STATUS_SUCCESS) {
            if (gfid.Length == 0 || gfid.Length > VEM_GFID_MAX_LENGTH ||
                (gfid.Length != VEM_GFID_MAX_LENGTH &&
                 memcmp(gfid.Current, gfid.Original, sizeof(gfid.Current)) != 0)) {
                __builtin_trap();
            }
        }
        uint16_t record[VEM_GFID_RECORD_WORDS] = {};
        if (_VemDoubleBankDeviceReadGfid(device.get(), &image, record) == VEM_STATUS_SUCCESS &&
            (record[0] == 0 || record[0] > VEM_GFID_MAX_LENGTH)) {
            __builtin_trap();
        }
        char text[VEM_GFID_TEXT_SIZE];
        _VemGfidToString(gfid.Current, text);
        if (strlen(text) > 72) {
            __builtin_trap();
        }
    }
    return 0;
}
