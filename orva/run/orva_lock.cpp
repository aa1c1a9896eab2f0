// Record locks of the port tool on the instance lock file (see orva_lock.h).
#include "run/orva_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kor_os.h"
#include "log/orva_log.h"

namespace {

constexpr mode_t ORVA_LOCK_FILE_MODE = 0600;
constexpr size_t ORVA_LOCK_PATH_SIZE = 4096;

int gOrvaLockDescriptor = -1;

// Takes the byte, waiting while another process holds it.
void _OrvaLockByte(uint64_t offset, bool* waited) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = (off_t)offset;
    lock.l_len = 1;
    if (fcntl(gOrvaLockDescriptor, F_SETLK, &lock) == 0) {
        return;
    }
    if (errno != EAGAIN && errno != EACCES) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "fcntl error", errno);
        return;
    }
    if (!*waited) {
        printf("Waiting for another tool working on the adapter to finish.\n");
        fflush(stdout);
        *waited = true;
    }
    while (fcntl(gOrvaLockDescriptor, F_SETLKW, &lock) != 0) {
        if (errno != EINTR) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "fcntl error", errno);
            return;
        }
    }
}

}  // namespace

void OrvaLockDevices(ORVA_LIST* list) {
    if (list == nullptr || gOrvaLockDescriptor >= 0) {
        return;
    }
    char path[ORVA_LOCK_PATH_SIZE] = {};
    if (!KorGetHostFilePath(KOR_INSTANCE_LOCK_FILE, path, sizeof(path))) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "KorGetHostFilePath error", ENAMETOOLONG);
        return;
    }
    gOrvaLockDescriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, ORVA_LOCK_FILE_MODE);
    if (gOrvaLockDescriptor < 0) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "open error", errno);
        return;
    }
    bool waited = false;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        KOR_DEVICE_LOCATION location = {};
        if (device != nullptr && OrvaGetPciLocation(device, 0, &location) == ORVA_SUCCESS) {
            _OrvaLockByte(KorInstanceLockOffset(location.Segment, location.Bus), &waited);
        }
    }
}

void OrvaUnlockDevices() {
    if (gOrvaLockDescriptor < 0) {
        return;
    }
    close(gOrvaLockDescriptor);  // closing releases every record lock of the process on the file
    gOrvaLockDescriptor = -1;
}
