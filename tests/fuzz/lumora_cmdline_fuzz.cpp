// Arbitrary argument vectors through the update tool's command-line checks. The input is
// split into arguments at zero bytes. The checks must never crash; the answer is 0, 5 or 27,
// and the message always ends inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cmdline/lumora_cmdline.h"
#include "fuzz_argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::ArgumentVector arguments("lumora", data, size);

    char message[LUMORA_CMDLINE_MESSAGE_SIZE];
    memset(message, 'X', sizeof(message));
    uint32_t code = ParseCommandLine(arguments.Count(), arguments.Arguments(), message, sizeof(message));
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
