// Feeds arbitrary bytes as a messages file to the loader, then checks that every text of
// both tables is still a terminated string and frees the replacements.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/vem_log.h"
#include "messages/vem_messages.h"

namespace {

// One private file per fuzzing process, rewritten for every input.
const char* InputPath()
{
    static char path[256];
    if (path[0] == '\0') {
        const char* folder = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp";
        snprintf(path, sizeof(path), "%s/messages_fuzz_XXXXXX", folder);
        int descriptor = mkstemp(path);
        if (descriptor < 0) {
            abort();
        }
        close(descriptor);
        atexit([] { unlink(path); });
    }
    return path;
}

void WriteInput(const uint8_t* data, size_t size)
{
    FILE* file = fopen(InputPath(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VemCloseLogFile();
    WriteInput(data, size);
    VEM_STATUS status = VemLoadMessagesFromFile(InputPath(), VEM_MESSAGES_FORMAT_TEXT);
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
