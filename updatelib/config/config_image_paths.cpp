// Image paths of the configuration file: each one must fit its field with the working
// directory in front, and the file it names must be readable (looked at once, in the version
// pass).
#include <cerrno>
#include <cstring>

#include "config_state.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"

VEM_STATUS _VemConfigCheckImagePath(const char* name, bool mustExist) {
    if (name == nullptr || name[0] == '\0') {
        return VEM_STATUS_SUCCESS;  // the engine reports a missing value
    }
    // The field would hold the name cut short: refuse it rather than check another file.
    if (strlen(name) >= VEM_CONFIG_PATH_SIZE) {
        _VemConfigLineError("File name is too long: '%s'\n", name);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemConfigPathFits(name, VEM_CONFIG_PATH_SIZE)) {
        _VemConfigLineError("File path is too long: '%s%s'\n", _VemGetArchivePath(), name);
        return VEM_CONFIG_FILE_ERROR;
    }
    // The version pass before this parse has found the file already: opened once per section.
    if (!mustExist || gVemConfigReader.ImageFilesFound) {
        return VEM_STATUS_SUCCESS;
    }
    char path[VEM_CONFIG_PATH_SIZE];
    if (_VemMakeArchiveFileName(name, path, sizeof(path)) != VEM_STATUS_SUCCESS) {
        return VEM_CONFIG_FILE_ERROR;
    }
    const uint32_t kind = _VemInputFileKind(path);
    const int cause = errno;
    if (kind == VEM_INPUT_NOT_A_FILE) {
        // A folder, FIFO or device of that name exists; it is just not an image file.
        _VemConfigLineError("Not a file: '%s'\n", path);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (kind != VEM_INPUT_FILE) {
        _VemConfigLineError("File does not exist: '%s'\n", path);
        // A file that is there but does not open: the system's own reason follows.
        if (kind == VEM_INPUT_UNREADABLE) {
            char text[VEM_CONFIG_PATH_SIZE + 128];
            _VemFormatOpenFailure(path, cause, text, sizeof(text));
            VemLogMessage(VEM_LOG_ERROR, "%s", text);
        }
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _CheckImage(char** text, uint32_t, void*) {
    return _VemConfigCheckImagePath(text != nullptr ? *text : nullptr, true);
}

VEM_STATUS _CheckPathLength(char** text, uint32_t, void*) {
    return _VemConfigCheckImagePath(text != nullptr ? *text : nullptr, false);
}
