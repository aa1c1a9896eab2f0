// Feeds arbitrary bytes as a discovery file to the first OEM flow's reader, with a working
// directory that holds the image file the seeds name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/vem_config.h"
#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "oem/vem_oem.h"
#include "readers/vem_readers.h"

namespace {

const char* const kImages[] = {"nvm.bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();  // the user log goes nowhere; every message is still formatted
    _VemSetArchivePath(fuzzinput::WorkDir("discovery", kImages).c_str());
    const char* path = fuzzinput::WriteInput("discovery", data, size);
    VEM_LIST list;
    VemListInitialize(&list);
    VEM_STATUS status = _VemReadConfigFileCustom1(path, &list);
    // Every failure is the discovery file's code and hands nothing over.
    if (status != 0 && (status != 4 || VemListGetCount(&list) != 0)) {
        __builtin_trap();
    }
    VemFreeConfigDeviceList(&list);
    return 0;
}
