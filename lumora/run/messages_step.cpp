// The messages file named with -messages, and the release of the texts it loaded.
#include "cmdline/lumora_cmdline.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "readers/vem_readers.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"

VEM_STATUS LoadCustomMessages() {
    char path[VEM_FILE_NAME_SIZE] = {};
    VEM_STATUS status = _VemMakeArchiveFileName(GetCommandStringParam("messages"), path, sizeof(path));
    if (status == VEM_STATUS_SUCCESS) {
        status = VemLoadMessagesFromFile(path, VEM_MESSAGES_FORMAT_TEXT);
    }
    if (status != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Messages file not specified.\n");
        LUMORA_TRACE_FAILURE("LoadCustomMessages error", status);
    }
    return status;
}
