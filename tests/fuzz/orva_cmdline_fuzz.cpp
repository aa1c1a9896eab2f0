// Arbitrary argument vectors through the port tool's command-line checks and the value
// queries behind them. The input is split into arguments at zero bytes. Nothing may crash;
// the parse answers 0 or 11 and the value queries 0, 1 or 11 with terminated buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdline/orva_cmdline.h"
#include "fuzz_argv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::ArgumentVector arguments("orva", data, size);

    // The messages go to standard output; keep the fuzzer's console quiet.
    FILE* saved = stdout;
    stdout = fopen("/dev/null", "w");
    ORVA_STATUS status = OrvaParseCommandLine(arguments.Count(), arguments.Arguments());
    if (status != ORVA_SUCCESS && status != ORVA_BAD_COMMAND_LINE) {
        abort();
    }
    const char* names[] = {"h", "?", "help", "devices", "get", "set", "nic", "cage", "debug_zt_driver", "location"};
    for (const char* name : names) {
        (void)IsCmdLineOptionSet(name);
        char value[ORVA_VALUE_SIZE];
        char option[ORVA_VALUE_SIZE];
        memset(value, 0, sizeof value);
        memset(option, 0, sizeof option);
        ORVA_STATUS fetched = OrvaGetStringCmdLineArgumentAndOption(name, value, option);
        if (fetched != ORVA_SUCCESS && fetched != ORVA_INVALID_PARAMETER && fetched != ORVA_BAD_COMMAND_LINE) {
            abort();
        }
        if (memchr(value, '\0', sizeof value) == nullptr || memchr(option, '\0', sizeof option) == nullptr) {
            abort();
        }
        (void)OrvaIsLocationValid(value);
        (void)OrvaIsPowerValueValid(option);
        uint32_t number = 0;
        (void)OrvaGetNumericCmdLineArgument(name, &number);
    }
    if (status == ORVA_SUCCESS) {
        (void)OrvaPrintUsage();
    }
    fclose(stdout);
    stdout = saved;
    return 0;
}
