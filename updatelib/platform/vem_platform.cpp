// Platform hooks of the update library on this host.
#include "platform/vem_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "log/vem_log.h"

namespace {

// One row of the table that _VemGetOsNameById searches. Name points at a string literal, so a
// returned name stays valid for the whole run and must not be freed.
struct VEM_OS_NAME {
    uint32_t Id;
    const char* Name;
};
// The ids have gaps (19, 21 and 25 have no row), so a row is found by comparing Id and not by its
// index. Ids 17 and 18 share a name, so a name cannot be turned back into one id.
constexpr VEM_OS_NAME VEM_OS_NAMES[] = {
    {1, "DOS"},
    {2, "EFI 32"},
    {3, "EFI 64"},
    {4, "Linux x86"},
    {5, "Win 3X"},
    {6, "Win 9X"},
    {7, "OS2"},
    {8, "Win NT4"},
    {9, "Win 2k"},
    {10, "Windows Server 2008"},
    {11, "Windows Server IA-64 Editions"},
    {12, "Windows Server x64 Editions"},
    {13, "Linux IA-64"},
    {14, "FreeBSD x86"},
    {15, "FreeBSD x86_64"},
    {16, "Linux x86_64"},
    {17, "VMware"},
    {18, "VMware"},
    {20, "EFI 64e"},
    {22, "Linux PPC"},
    {23, "Linux PPC 64"},
    {24, "Linux AArch64"},
    {26, "Solaris x86"},
    {27, "Solaris x86_64"},
    {28, "Solaris Sparc 32"},
    {29, "Solaris Sparc 64"},
};

constexpr mode_t VEM_SAVED_FILE_MODE = S_IRUSR;  // 0400

}  // namespace

// The flag is cleared before the check and stays 0 on both outcomes; the return value alone tells
// them apart.
VEM_STATUS _VemCheckAdministratorRights(uint8_t* flag) {
    if (flag != nullptr) {
        *flag = 0;
    }
    if (_KorOsSpecCheckRootPrivileges() == KOR_SUCCESS) {
        return VEM_STATUS_SUCCESS;
    }
    printf("Administrator privileges are needed to run application.\n");
    // Flushed so that the message shows at once even when standard output is a buffered pipe or
    // file.
    fflush(stdout);
    return 1;
}

const char* _VemGetOsNameById(uint32_t osId) {
    for (const VEM_OS_NAME& row : VEM_OS_NAMES) {
        if (row.Id == osId) {
            return row.Name;
        }
    }
    return "Unknown";
}

const char* _VemGetOsName() {
    // Starts at 0, an id without a row, so a call that leaves it unset ends in "Unknown"; the
    // call's status is not looked at.
    uint32_t osId = 0;
    KorIsTargetOperatingSystem(&osId);
    return _VemGetOsNameById(osId);
}

VEM_STATUS _VemSetFileAttributes(const char* path) {
    if (path == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The mode replaces all permission bits, so group and others lose their access too.
    if (chmod(path, VEM_SAVED_FILE_MODE) != 0) {
        VEM_TRACE_FAILURE("Chmod error - failed to set file attributes.", errno);
        return VEM_STATUS_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

int64_t _VemStringToInt64(const char* text, char** end, int base) {
    // strtoll has no defined behaviour for a null text, so that case is answered here and the end
    // pointer is set to null as well.
    if (text == nullptr) {
        if (end != nullptr) {
            *end = nullptr;
        }
        return 0;
    }
    // A value out of range comes back as the nearest 64-bit limit with errno set to ERANGE.
    return (int64_t)strtoll(text, end, base);
}

uint32_t VemGetProcessId() { return (uint32_t)getpid(); }

void _VemClearVendorInformation(const VEM_DEVICE* device, void* vendorInformation, size_t size) {
    (void)device;
    if (vendorInformation != nullptr) {
        memset(vendorInformation, 0, size);
    }
}

VEM_STATUS _VemGetTimeText(char* buffer, uint32_t size) {
    if (buffer == nullptr || size < VEM_TIME_TEXT_SIZE) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    buffer[0] = '\0';
    time_t now = (time_t)KorGetTime();
    if (now == (time_t)-1 || ctime_r(&now, buffer) == nullptr) {
        // After a failed conversion the buffer's content is not reliable, so it is made an empty
        // text again.
        buffer[0] = '\0';
        return 1;
    }
    return VEM_STATUS_SUCCESS;
}

bool _VemSysIsMmioAccessAllowed(const VEM_DEVICE* device) {
    (void)device;
    return true;
}

VEM_STATUS _VemUnloadDriver(VEM_DEVICE* device) {
    (void)device;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemLoadDriver(VEM_DEVICE* device) {
    (void)device;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemForceFlashMode(VEM_DEVICE* device) {
    (void)device;
    return VEM_STATUS_NOT_SUPPORTED;
}

VEM_STATUS VemCheckBaseDriverAccessToDevice(VEM_DEVICE* device) {
    (void)device;
    return VEM_STATUS_NOT_SUPPORTED;
}

VEM_STATUS _VemSysUpdateMinSrev(VEM_DEVICE* device) {
    (void)device;
    return VEM_STATUS_NOT_SUPPORTED;
}

VEM_STATUS _VemGetAbsoluteFilePathToFile(const char* path, char* absolutePath, uint32_t size) {
    (void)path;
    (void)absolutePath;
    (void)size;
    // The output buffer is not written, so a caller must look at the status before using it.
    return VEM_STATUS_NOT_SUPPORTED;
}

VEM_STATUS _VemSysReadIoctlRegister32(VEM_DEVICE* device, uint32_t address, uint32_t* value) {
    (void)device;
    (void)address;
    (void)value;
    // The value is left as it was; only the status is meaningful.
    return VEM_STATUS_NOT_SUPPORTED;
}

bool _VemIsNativeBaseDriverDevice(KOR_ADAPTER_HANDLE handle, void* /*messageContext*/) {
    KOR_DEVICE_LOCATION location = {};
    const KOR_STATUS status = KorGetAdapterLocation(handle, &location);
    if (status != KOR_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "KorGetAdapterLocation error [0x%X].\n", status);
        return false;
    }
    return location.Native != 0;
}
