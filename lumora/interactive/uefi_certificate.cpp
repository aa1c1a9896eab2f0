// The check of the host's UEFI database for the current option-ROM signing certificate,
// made before an update (interactive or not), and the console message function the dialogue
// hands it.
#include <cstdarg>
#include <cstdio>

#include "cmdline/lumora_cmdline.h"
#include "interactive/interactive_internal.h"
#include "interactive/lumora_interactive.h"
#include "kor_os_host.h"
#include "messages/vem_messages.h"

// Generation of the database that holds the current certificate.
constexpr uint32_t LUMORA_CERTIFICATE_CURRENT_GENERATION = 1;

uint32_t DetermineUefiCertificate(LUMORA_MESSAGE_FUNCTION message) {
    if (IsOptionSet("AllowMissingCert")) {
        return VEM_SUCCESS;
    }
    uint32_t generation = 0;
    KOR_STATUS status = KorGetCertificateVersion(&generation);
    if (status == KOR_RESOURCE_UNAVAILABLE) {  // the host cannot tell which generation it holds
        return VEM_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        LUMORA_INTERACTIVE_TRACE("KorGetCertificateVersion error", status);
        return VEM_DEVICE_ERROR;
    }
    if (generation == LUMORA_CERTIFICATE_CURRENT_GENERATION) {
        VemDebugTrace("UEFI certificate version: 'UEFI CA 2023'\n");
        return VEM_SUCCESS;
    }
    VemDebugTrace("UEFI certificate should be updated (read version: %d).\n", (int)generation);
    if (message != nullptr) {
        message(VEM_LOG_INFO, "Using this tool may cause unintended platform behavior because the Microsoft\n"
                              "Option ROM UEFI CA 2023 certificate is missing from the platform's Secure Boot\n"
                              "database. Please refer to the documentation before proceeding.\n");
    }
    return VEM_UEFI_VERIFICATION_ERROR;
}

void PrintToConsole(uint32_t level, const char* format, ...) {
    (void)level;
    if (format == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    fflush(stdout);
}
