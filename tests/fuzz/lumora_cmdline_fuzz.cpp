// Arbitrary argument vectors through the update tool's command-line checks. The input is
// split into arguments at zero bytes. The checks must never crash; the answer is 0, 5 or 27,
// and the message always ends inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmdline/lumora_cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<char>> storage(1, std::vector<char>{'l', 'u', 'm', 'o', 'r', 'a', '\0'});
    std::vector<char> current;
    for (size_t i = 0; i < size; i++) {
        current.push_back((char)data[i]);
        if (data[i] == 0) {
            storage.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) {
        current.push_back('\0');
        storage.push_back(current);
    }
    std::vector<char*> argv;
    for (auto& a : storage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    char message[LUMORA_CMDLINE_MESSAGE_SIZE];
    memset(message, 'X', sizeof(message));
    uint32_t code = ParseCommandLine((int)storage.size(), argv.data(), message, sizeof(message));
    if (code != 0 && code != 5 && code != 27) {
        abort();
    }
    if (code != 0 && memchr(message, '\0', sizeof(message)) == nullptr) {
        abort();
    }
    // The queries on the parsed table must stay safe whatever was given.
    for (PIM_COMMAND_PARSE_OPTION* row = LumoraCommandOptions; strcmp(row->Name, "END") != 0; row++) {
        (void)IsOptionSet(row->Name);
        const char* value = GetCommandStringParam(row->Name);
        if (value != nullptr) {
            (void)strlen(value);
        }
    }
    if (code == 0) {
        (void)SetOptionFlagsFromCommandLine();
    }
    return 0;
}
