// Feeds arbitrary bytes as a configuration file to the configuration-file reader, with a
// working directory that holds a few of the image files the seeds name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/vem_config.h"
#include "fuzz_input_file.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"

namespace {

const char* const kImages[] = {"nvm.bin", "phy.bin", "id.bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VemCloseLogFile();  // the user log goes nowhere; every message is still formatted
    _VemSetArchivePath(fuzzinput::WorkDir("config", kImages).c_str());

    // The reader takes a path: hand it an in-memory file.
    int fd = memfd_create("config", 0);
    if (fd < 0) {
        return 0;
    }
    if (size == 0 || write(fd, data, size) == (ssize_t)size) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        VEM_LIST list;
        VemListInitialize(&list);
        VEM_STATUS status = _VemReadConfigFileText(path.c_str(), &list);
        // Every failure is the configuration-file code and hands nothing over.
        if (status != 0 && (status != 2 || VemListGetCount(&list) != 0)) {
            __builtin_trap();
        }
        VemFreeConfigDeviceList(&list);
    }
    close(fd);
    return 0;
}
