// Feeds arbitrary bytes as an EEPROM map file to the reader and walks the records it hands
// over, so that every VPD text is read and freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "nvmmap/vem_nvmmap.h"

using fuzzinput::InputPath;
using fuzzinput::WriteInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();
    WriteInput("nvmmap", data, size);
    VEM_LIST list;
    VemListInitialize(&list);
    VEM_STATUS status = _VemReadNvmMapFile(InputPath("nvmmap"), &list);
    if (status != 0 && status != 12 && status != VEM_STATUS_NO_MEMORY) {
        __builtin_trap();
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&list); item != nullptr; item = VemListGetNextItem(item)) {
        const auto* record = static_cast<const VEM_NVMMAP_RECORD*>(VemListGetItemData(item));
        if (record->Id < VEM_NVMMAP_ID_PRESERVE || record->Id > VEM_NVMMAP_ID_OVERWRITE) {
            __builtin_trap();
        }
        if (record->Type == VEM_NVMMAP_RECORD_VPD && record->Vpd.Text != nullptr && strlen(record->Vpd.Text) == 0) {
            __builtin_trap();  // an empty value is stored as no text
        }
        if (record->Type == VEM_NVMMAP_RECORD_TLV && record->Tlv.Count > VEM_NVMMAP_TLV_MAX_VALUES) {
            __builtin_trap();
        }
    }
    _VemTraceNvmMapList(&list);
    _VemFreeNvmMapList(&list);
    // Without a list everything read is freed by the reader itself.
    _VemReadNvmMapFile(InputPath("nvmmap"), nullptr);
    return 0;
}
