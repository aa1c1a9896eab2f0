// Feeds arbitrary bytes as an NVM settings file to the reader and walks the records it hands
// over: every record has values, a modify exactly one, and a write carries no mask.
#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "textfiles/vem_nvm_settings.h"

using fuzzinput::InputPath;
using fuzzinput::WriteInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();
    WriteInput("nvm_settings", data, size);
    VEM_LIST* list = nullptr;
    const VEM_STATUS status = _VemReadNvmSettingsFile(InputPath("nvm_settings"), &list);
    if (status == 0 && list == nullptr) {
        __builtin_trap();
    }
    if (list != nullptr) {
        for (VEM_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
            const auto* record = static_cast<const VEM_NVM_SETTINGS_TLV*>(VemListGetItemData(item));
            if (record == nullptr || record->WordsCount == 0 || record->Words == nullptr) {
                __builtin_trap();
            }
            if (record->Cmd == VEM_NVM_SETTINGS_MODIFY ? record->WordsCount != 1 : record->Mask != 0) {
                __builtin_trap();
            }
            volatile uint32_t sum = 0;
            for (uint32_t i = 0; i < record->WordsCount; i++) {
                sum = sum + record->Words[i];
            }
        }
        _VemFreeNvmSettingsList(list);
    }
    return 0;
}
