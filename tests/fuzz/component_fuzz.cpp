// Feeds arbitrary bytes as a component file to the package-version reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "oem/vem_oem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();  // the user log goes nowhere; every message is still formatted
    const char* path = fuzzinput::WriteInput("component", data, size);
    char version[16];
    memset(version, 'x', sizeof(version));
    version[sizeof(version) - 1] = '\0';
    VEM_STATUS status = _VemReadComponentVersion(path, version, sizeof(version));
    // A version that does not fit leaves the buffer as it was; any other answer ends it inside.
    if (status != 0 && status != 2 && status != 101) {
        __builtin_trap();
    }
    if (strnlen(version, sizeof(version)) == sizeof(version)) {
        __builtin_trap();
    }
    return 0;
}
