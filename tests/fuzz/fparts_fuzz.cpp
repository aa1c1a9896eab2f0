// Feeds arbitrary bytes as the external flash-part table "fparts.txt" and looks the loaded
// rows up. The table is read from the working directory, so each input is written into a
// private folder made on the first run and the target works there only while it handles
// one input: between inputs the working directory is the one the fuzzer was started in, so
// that relative corpus, artifact and dictionary paths keep meaning what the user gave.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kor_flash_parts.h"

namespace {

char g_folder[4096] = {};
int g_startFolder = -1;  // the working directory the fuzzer was started in

// Removes the table file and the folder at exit.
void _FuzzRemoveWorkFolder() {
    if (chdir(g_folder) == 0) {
        unlink(KOR_EXTERNAL_FLASH_TABLE_FILE);
    }
    if (fchdir(g_startFolder) == 0) {
        rmdir(g_folder);
    }
}

bool _FuzzMakeWorkFolder() {
    static bool made = false;
    if (!made) {
        const char* base = getenv("TMPDIR");
        snprintf(g_folder, sizeof(g_folder), "%s/fparts_fuzz_XXXXXX", base != nullptr && *base ? base : "/tmp");
        g_startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (g_startFolder < 0 || mkdtemp(g_folder) == nullptr) {
            return false;
        }
        atexit(_FuzzRemoveWorkFolder);
        made = true;
    }
    return true;
}

// Back to the fuzzer's working directory: after every input, and before a failure is
// reported so that the fuzzer writes its artifact where the user looks for it.
void _FuzzLeaveWorkFolder() {
    if (fchdir(g_startFolder) != 0) {
        abort();
    }
}

[[noreturn]] void _FuzzFail() {
    _FuzzLeaveWorkFolder();
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!_FuzzMakeWorkFolder() || chdir(g_folder) != 0) {
        return 0;
    }
    FILE* file = fopen(KOR_EXTERNAL_FLASH_TABLE_FILE, "wb");
    if (file == nullptr) {
        _FuzzLeaveWorkFolder();
        return 0;
    }
    fwrite(data, 1, size, file);
    fclose(file);

    KorEnableExternalFlashTable();
    // Look up the first ids of the input as well as a few fixed ones.
    for (size_t i = 0; i + 1 < size && i < 16; i += 2) {
        uint16_t id = (uint16_t)(data[i] << 8 | data[i + 1]);
        const KOR_FLASH_PART* part = nullptr;
        if (_KorLookupFlashPart(&id, &part) && (part == nullptr || part->Name == nullptr)) {
            _FuzzFail();
        }
    }
    KOR_EXTERNAL_FLASH_PART rows[4] = {};
    uint32_t count = 4;
    _KorReadExternalFlashTable(rows, &count);
    if (count > 4) {
        _FuzzFail();
    }
    KorDisableExternalFlashTable();
    _FuzzLeaveWorkFolder();
    return 0;
}
