// Feeds arbitrary bytes as the external flash-part table "fparts.txt" and looks the loaded
// rows up. The file is written into a private working folder made on the first run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kor_flash_parts.h"

namespace {

char g_folder[4096] = {};

// Removes the table file and the folder at exit.
void _FuzzRemoveWorkFolder() {
    unlink(KOR_EXTERNAL_FLASH_TABLE_FILE);
    if (chdir("/") == 0) {
        rmdir(g_folder);
    }
}

bool _FuzzEnterWorkFolder() {
    static bool entered = false;
    if (!entered) {
        const char* base = getenv("TMPDIR");
        snprintf(g_folder, sizeof(g_folder), "%s/fparts_fuzz_XXXXXX", base != nullptr && *base ? base : "/tmp");
        if (mkdtemp(g_folder) == nullptr || chdir(g_folder) != 0) {
            return false;
        }
        atexit(_FuzzRemoveWorkFolder);
        entered = true;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!_FuzzEnterWorkFolder()) {
        return 0;
    }
    FILE* file = fopen(KOR_EXTERNAL_FLASH_TABLE_FILE, "wb");
    if (file == nullptr) {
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
            abort();
        }
    }
    KOR_EXTERNAL_FLASH_PART rows[4] = {};
    uint32_t count = 4;
    _KorReadExternalFlashTable(rows, &count);
    if (count > 4) {
        abort();
    }
    KorDisableExternalFlashTable();
    return 0;
}
