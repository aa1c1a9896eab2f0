// Feeds arbitrary bytes as an FLB file to the update library's FLB lookups for one device:
// the image lookup of every type index (a reported length must then copy without reading
// past the file), the component versions, the CIVD version, the existence and position
// queries and the image-file reader's FLB library. The file is never changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/vem_orom_flb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    const std::vector<uint8_t> original(data, data + size);
    std::vector<uint8_t> flb = original;
    const uint32_t length = (uint32_t)size;
    auto device = std::make_unique<VEM_DEVICE>();
    auto node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
    node->Device.VendorId = KOR_MAKER_VENDOR_ID;
    node->Device.DeviceId = 0x1593;
    node->Device.SubsystemVendorId = 0x1E6C;
    node->Device.SubsystemId = 0x0003;
    node->Device.Revision = 1;
    function.Node = node.get();
    device->CurrentFunction = &function;
    for (uint32_t index = 0; index <= VEM_FLB_VERSION_ENTRIES; ++index) {
        uint32_t dataLength = 0;
        if (VemGetFlb3ImageBuffer(device.get(), flb.data(), length, index, 1, nullptr, &dataLength) == 0) {
            std::vector<uint8_t> out(dataLength + 1);
            if (VemGetFlb3ImageBuffer(device.get(), flb.data(), length, index, 1, out.data(), &dataLength) != 0) {
                __builtin_trap();
            }
        }
        VemCheckFlb3ImageExistence(flb.data(), length, index);
        if (_VemFindFlb3Image(flb.data(), length, index) > length) {
            __builtin_trap();
        }
    }
    VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES];
    VemGetFlb3ComponentsVersions(device.get(), flb.data(), length, table);
    VEM_FLB_VERSION civd;
    _VemGetFlb3CivdImageVersion(device.get(), flb.data(), length, &civd);
    uint32_t nvm = 0;
    if (VemZorFlbImageLibrary.GetNvmImageSize(device.get(), flb.data(), length, &nvm) == 0 && nvm != 0) {
        std::vector<uint8_t> out(nvm);
        if (VemZorFlbImageLibrary.ReadNvmFromFlb(device.get(), flb.data(), length, out.data(), nvm) != 0) {
            __builtin_trap();
        }
    }
    if (flb != original) {
        __builtin_trap();
    }
    return 0;
}
