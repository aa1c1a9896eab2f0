// Entry of the update tool: the library's debug log, the root check, the OS layer around
// the run, and the exit code.
#include <cstdio>

#include "adapters/kfo_family_table.h"
#include "kor_adapter_modules.h"
#include "kor_debug.h"
#include "kor_os_host.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "run/lumora_run.h"

namespace {

// OS layer start-up: console messages of the OS layer silenced (bits 24 and up) and
// driverless (base-driver) mode (low byte).
constexpr uint32_t LUMORA_OS_QUIET = 0x1000000;
constexpr uint32_t LUMORA_OS_DRIVERLESS = 0x1;
constexpr int LUMORA_EXIT_GENERIC_ERROR = 1;

}  // namespace

int main(int argc, char** argv) {
    // A debug log that cannot be opened reports itself; the run goes on without it.
    VemOpenDebugLog();

    int exitCode = LUMORA_EXIT_GENERIC_ERROR;
    if (_KorOsSpecCheckRootPrivileges() != 0) {
        printf("Administrator privileges are needed to run application.\n");
    } else {
        uint32_t flags = LUMORA_OS_QUIET | LUMORA_OS_DRIVERLESS;
        if (!KorIsDriverlessModePreferred()) {
            flags &= ~(uint32_t)0xFF;
        }
        uint32_t status = KorInitializeOsEx(flags);
        if (status == KOR_ZT_WRONG_VERSION) {
            printf("Cannot connect to ZT driver due to version incompatibility.\nIf you are running the tool from "
                   "a mounted network share, try running it locally.\n");
        } else if (status != 0) {
            printf("OS layer initialization failed.\n");
        } else {
            // The built family modules, so that their adapters are recognised, and the update
            // library's tables of the same families.
            KorRegisterAdapterModules();
            VemRegisterAdapterFamilyTables();
            exitCode = (int)LumoraMain(argc, argv);
        }
    }

    KorExitOs();
    KorCloseDebugLogFile();
    fflush(stdout);
    return exitCode;
}
