// What the front end prints directly on the console: the banner, the versions, the warning
// of the interactive mode, and the closing key wait.
#include <unistd.h>

#include <cstdio>

#include "cmdline/lumora_cmdline.h"
#include "kor_debug.h"
#include "kor_os_host.h"
#include "log/vem_log.h"
#include "pim.h"
#include "run/lumora_run.h"

namespace {

constexpr uint32_t LUMORA_DRIVER_VERSION_SIZE = 64;

// The base drivers whose versions -v shows, in the order shown.
struct LUMORA_BASE_DRIVER_ROW {
    uint32_t Id;
    const char* Name;
};
constexpr LUMORA_BASE_DRIVER_ROW LUMORA_BASE_DRIVERS[] = {
    {7, "vosk"}, {8, "parvox"}, {9, "selk"}, {0, "voskn"}, {1, "parvoxn"}, {3, "selkn"}, {5, "vexan"},
};

// Version of the access layer that -v reports.
constexpr int LUMORA_SDK_VERSION[4] = {2, 43, 36, 0};

}  // namespace

void PrintBanner() {
    printf("\n%s\n%s\n", LUMORA_PRODUCT_NAME_LINE, LUMORA_VERSION_LINE);
    printf(LUMORA_NOTICE_FORMAT, KorGetReleaseYear());
    printf("\n\n");
}

void PrintVersions() {
    printf("Version:\n");
    printf("ZT SDK    - %d.%.2d.%.2d.%.2d\n", LUMORA_SDK_VERSION[0], LUMORA_SDK_VERSION[1], LUMORA_SDK_VERSION[2],
           LUMORA_SDK_VERSION[3]);
    if (FrontEndCallbacks.PrintDriverVersions != nullptr) {
        FrontEndCallbacks.PrintDriverVersions();
    }
}

void PrintDriverVersions() {
    char version[LUMORA_DRIVER_VERSION_SIZE] = {};
    if (IsOptionSet("debug_zt_driver")) {
        if (KorGetDriverVersion(version) == 0) {
            version[sizeof(version) - 1] = '\0';
            printf("ZT driver - %s\n", version);
        } else {
            printf("ZT driver - unknown\n");
        }
    }
    for (const LUMORA_BASE_DRIVER_ROW& row : LUMORA_BASE_DRIVERS) {
        version[0] = '\0';
        if (KorGetBaseDriverVersionById(row.Id, version, sizeof(version)) == 0) {
            version[sizeof(version) - 1] = '\0';
            printf("%-10s- %s\n", row.Name, version);
        } else {
            printf("%-10s- unknown\n", row.Name);
        }
    }
}

void PrintInteractiveWarning() {
    printf("\nWARNING: To avoid damage to your device, do not stop the update or reboot or power off the "
           "system during this update.\n");
    if (!VemIsLogOnConsole()) {
        printf("Inventory in progress. Please wait ");
        fflush(stdout);
        VemStartProgress();
    }
}

void WaitForKeyPress() {
    // Through the console library, whose terminal guard gives the terminal its modes back
    // should a signal end the process during the wait.
    PimWaitForKeyPress(STDIN_FILENO);
}
