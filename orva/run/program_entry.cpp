// The program entry of the port tool: the operating-system and privilege checks, the
// adapter modules it drives, the OS layer around OrvaMain, and the exit code.
#include <cstdio>

#include "kor_os_host.h"
#include "run/orva_run.h"
#include "kor_adapter_modules.h"
#include "family/orva_family.h"

namespace {

// OS layer start-up: its own console messages silenced, driverless (base-driver) mode.
constexpr uint32_t ORVA_OS_QUIET = 0x01000000;
constexpr uint32_t ORVA_OS_DRIVERLESS = 0x1;
constexpr KOR_STATUS ORVA_KOR_DRIVER_COMPONENT_MISSING = 0xC86A2015;
constexpr KOR_STATUS ORVA_KOR_BASE_DRIVER_NOT_FOUND = 0xC86A2050;
constexpr KOR_STATUS ORVA_KOR_ACCESS_DENIED = 0xC86A8009;
constexpr KOR_STATUS ORVA_KOR_WRONG_OS_VERSION = 0xC86A800F;
constexpr int ORVA_EXIT_WRONG_ENVIRONMENT = 2;
constexpr int ORVA_EXIT_DRIVER_MISSING = 3;
constexpr size_t ORVA_HOST_REASON_SIZE = 1024;

}  // namespace

// The registration of the built family modules makes the access layer and the adapter
// list recognise their adapters; the port tool's family tables follow from the same list.
uint32_t OrvaRegisterAdapterModules() {
    const KOR_STATUS modules = KorRegisterAdapterModules();
    const KOR_STATUS tables = OrvaRegisterAdapterFamilyTables();
    return modules != KOR_SUCCESS ? modules : tables;
}

int OrvaProgramEntry(int argc, char** argv) {
    if (!KorIsTargetOperatingSystem(nullptr)) {
        // A host that cannot be used has no system name either: its reason comes first.
        char reason[ORVA_HOST_REASON_SIZE] = {};
        if (KorGetHostProblem(reason, sizeof(reason))) {
            printf("%s\n", reason);
        }
        printf("\nError: Attempt to run the binary on a wrong operating system.\n");
        return ORVA_EXIT_WRONG_ENVIRONMENT;
    }
    if (_KorOsSpecCheckRootPrivileges() != 0) {
        printf("\nError: Administrator privileges are required to run the tool.\n");
        return ORVA_EXIT_WRONG_ENVIRONMENT;
    }
    const uint32_t flags = ORVA_OS_QUIET | (KorIsDriverlessModePreferred() ? ORVA_OS_DRIVERLESS : 0);
    const KOR_STATUS status = KorInitializeOsEx(flags);
    int exitCode = ORVA_EXIT_WRONG_ENVIRONMENT;
    if (status == KOR_SUCCESS) {
        OrvaRegisterAdapterModules();
        exitCode = OrvaMain(argc, argv);
    } else if (status == ORVA_KOR_DRIVER_COMPONENT_MISSING) {
        printf("\nUnable to locate the driver component. Please reinstall program.\n");
        exitCode = ORVA_EXIT_DRIVER_MISSING;
    } else if (status == ORVA_KOR_BASE_DRIVER_NOT_FOUND) {
        printf("\nError: Could not find required base driver.\n");
        exitCode = ORVA_EXIT_DRIVER_MISSING;
    } else if (status == ORVA_KOR_ACCESS_DENIED) {
        printf("\nInsufficient privileges. Please run this program from the Administrator account.\n");
    } else if (status == ORVA_KOR_WRONG_OS_VERSION) {
        printf("\nThis program was built for a different version of operating system.\n");
    } else {
        printf("\nError: OS layer initialization failed.\n");
    }
    KorExitOs();
    fflush(stdout);
    return exitCode;
}
