// Feeds arbitrary bytes as a packet-processing package file to the reader of its identity,
// for both family segment types: it must never read outside the file, and a success must
// leave a terminated name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "private/vexa_i_qrw_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::vector<uint8_t> file(data, data + size);
    for (uint32_t segmentType : {0x10u, 0x17u}) {
        KOR_VEXA_QRW_PACKAGE_INFO info;
        memset(&info, 0xEE, sizeof(info));
        const KOR_STATUS status = _KorVexaParseQrwPackageInfo(file.empty() ? nullptr : file.data(),
                                                              (uint32_t)file.size(), segmentType, &info);
        if (status == KOR_SUCCESS && strnlen(info.Name, sizeof(info.Name)) >= sizeof(info.Name)) {
            __builtin_trap();
        }
    }
    return 0;
}
