// Feeds arbitrary bytes as a messages file to the loader, then checks that every text of
// both tables is still a terminated string and frees the replacements.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

using fuzzinput::InputPath;
using fuzzinput::WriteInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();
    WriteInput("messages", data, size);
    VEM_STATUS status = VemLoadMessagesFromFile(InputPath("messages"), VEM_MESSAGES_FORMAT_TEXT);
    if (status != 0 && status != VEM_CUSTOM_MESSAGES_ERROR) {
        __builtin_trap();
    }
    for (uint32_t code = 0; code < 60; code++) {
        size_t length = strlen(VemGetMessage(VEM_MESSAGES_EXIT_CODES, code));
        if (length > VEM_ERROR_MESSAGE_LENGTH) {
            __builtin_trap();
        }
    }
    for (uint32_t code = 0; code < VEM_STATUS_MESSAGE_COUNT; code++) {
        if (strlen(VemGetMessage(VEM_MESSAGES_STATUSES, code)) > VEM_STATUS_MESSAGE_LENGTH) {
            __builtin_trap();
        }
    }
    VemFreeMessages();
    return 0;
}
