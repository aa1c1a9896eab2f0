// The debug print's environment: the mask and syslog variables, the start-up step that sets
// the debug print up from them, and the environment dump written into each opened log.
#include <cstring>
#include <iterator>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"

namespace {

constexpr uint32_t KOR_DEBUG_SYSLOG_VALUE_SIZE = 100;
constexpr uint32_t KOR_DEBUG_MASK_WORD_LENGTH = 10;  // "0x" and 8 hexadecimal digits
constexpr uint32_t KOR_DRIVER_VERSION_SIZE = 64;
constexpr uint32_t KOR_OS_ID_ESXI32 = 17;
constexpr uint32_t KOR_OS_ID_ESXI64E = 18;
constexpr int KOR_EXPECTED_ZT_DRIVER_MAJOR = 1;
constexpr int KOR_EXPECTED_ZT_DRIVER_MINOR = 0;

constexpr const char* KOR_DEBUG_MASK_INCORRECT =
    "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n";

bool _KorDebugIsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A hexadecimal digit's value; any other character counts as 0.
uint32_t _KorDebugHexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return (uint32_t)(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return (uint32_t)(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return (uint32_t)(c - 'A' + 10);
    }
    return 0;
}

// Reads a base driver's version into `text`, or puts the text of the failure there instead.
KOR_STATUS _KorDebugReadDriverVersion(uint32_t id, char* text) {
    text[0] = '\0';
    const KOR_STATUS status = KorGetBaseDriverVersionById(id, text, KOR_DRIVER_VERSION_SIZE);
    text[KOR_DRIVER_VERSION_SIZE - 1] = '\0';
    if (status != KOR_SUCCESS) {
        KorStringCopySafe(text, KOR_DRIVER_VERSION_SIZE, KorGetStatusCodeText(status), KOR_DRIVER_VERSION_SIZE);
    }
    return status;
}

void _KorDumpBaseDriverVersion(FILE* stream, const char* format, uint32_t id) {
    char text[KOR_DRIVER_VERSION_SIZE];
    (void)_KorDebugReadDriverVersion(id, text);
    _KorDebugWriteLineTo(stream, KOR_DEBUG_CLASS_ENVIRONMENT, format, text);
}

void _KorDumpLegacyDrivers(FILE* stream) {
    struct KOR_LEGACY_DRIVER {
        uint32_t Id;
        const char* Format;
    };
    static constexpr KOR_LEGACY_DRIVER legacy[] = {
        {9, "     SELK  Legacy Version: %s                      \n"},
        {8, "     PARVOX Legacy Version: %s                      \n"},
        {7, "     VOSK   Legacy Version: %s                      \n"},
        {10, "     VEXA   Legacy Version: %s                      \n"},
    };
    char texts[std::size(legacy)][KOR_DRIVER_VERSION_SIZE];
    bool anyRead = false;
    for (size_t i = 0; i < std::size(legacy); ++i) {
        if (_KorDebugReadDriverVersion(legacy[i].Id, texts[i]) == KOR_SUCCESS) {
            anyRead = true;
        }
    }
    if (!anyRead) {
        _KorDebugWriteLineTo(stream, KOR_DEBUG_CLASS_ENVIRONMENT, "     Legacy drivers not available\n");
        return;
    }
    for (size_t i = 0; i < std::size(legacy); ++i) {
        _KorDebugWriteLineTo(stream, KOR_DEBUG_CLASS_ENVIRONMENT, legacy[i].Format, texts[i]);
    }
}

}  // namespace

bool _KorParseDebugMask(const char* value, uint32_t* mask) {
    if (value == nullptr) {
        return false;
    }
    while (*value != '\0' && _KorDebugIsWordSeparator(*value)) {
        ++value;
    }
    size_t length = 0;
    while (value[length] != '\0' && !_KorDebugIsWordSeparator(value[length])) {
        ++length;
    }
    if (length != KOR_DEBUG_MASK_WORD_LENGTH || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
        return false;
    }
    uint32_t parsed = 0;
    for (size_t i = 2; i < KOR_DEBUG_MASK_WORD_LENGTH; ++i) {
        parsed = (parsed << 4) | _KorDebugHexDigit(value[i]);
    }
    if (parsed == 0) {
        return false;
    }
    if (mask != nullptr) {
        *mask = parsed;
    }
    return true;
}

bool _KorGetDebugMaskFromEnvironment(uint32_t* mask) {
    const char* value = KorGetEnvironmentVariable(KOR_DEBUG_MASK_VARIABLE, nullptr, 0);
    if (value == nullptr) {
        return false;
    }
    if (_KorParseDebugMask(value, mask)) {
        return true;
    }
    // Reported straight to the OS layer's sink: the masks are not set up yet.
    char message[KOR_DEBUG_LINE_SIZE];
    KorStringCopySafe(message, sizeof(message), KOR_DEBUG_MASK_INCORRECT, sizeof(message));
    (void)_KorOsSpecWriteDebugPrint(message);
    return false;
}

bool _KorGetDebugSyslogSetting() {
    char value[KOR_DEBUG_SYSLOG_VALUE_SIZE] = {};
    (void)KorGetEnvironmentVariable(KOR_DEBUG_SYSLOG_VARIABLE, value, sizeof(value));
    value[sizeof(value) - 1] = '\0';
    return strcmp(value, "TRUE") == 0 || strcmp(value, "true") == 0;
}

void _KorSetupDebugPrintFromEnvironment() {
    uint32_t mask = 0;
    if (!_KorGetDebugMaskFromEnvironment(&mask)) {
        return;
    }
    if (_KorGetDebugSyslogSetting()) {
        _KorSetDebugLogMask(mask);
        _KorSetDebugPrintDestination(1);
    } else {
        (void)_KorOpenSdkDebugLog();
        _KorSetDebugLogMask(mask);
    }
    KorDebugPrint(KOR_DEBUG_CLASS_OS, "Debug print enabled by system variable\n");
}

void _KorWriteEnvironmentDump(FILE* stream) {
    if (stream == nullptr) {
        return;
    }
    constexpr uint32_t c = KOR_DEBUG_CLASS_ENVIRONMENT;
    _KorDebugWriteLineTo(stream, c, "=========== ENVIRONMENTAL INFO ===========\n");
    _KorDebugWriteLineTo(stream, c, "     SDK mask            : 0x%08X                  \n", _KorGetDebugLogMask());
    _KorDebugWriteLineTo(stream, c, "     DBG mask            : 0x%08X                  \n", KorGetDebugPrintMask());

    uint32_t osId = 0;
    const bool targetOs = KorIsTargetOperatingSystem(&osId);
    _KorDebugWriteLineTo(stream, c, "     OS Type             : %s (%s)                 \n", KorGetOsTypeName(osId),
                         targetOs ? "CORRECT" : "INCORRECT");

    const bool driverLoaded = KorIsZtDriverLoaded();
    _KorDebugWriteLineTo(stream, c, "     ZT Driver           : %s, %s, %s              \n",
                         KorIsZtDriverFilePresent() ? "INSTALLED" : "NOT INSTALLED",
                         driverLoaded ? "LOADED" : "NOT LOADED",
                         _KorOsSpecIsZtDriverConnected() ? "CONNECTED" : "NOT CONNECTED");
    _KorDebugWriteLineTo(stream, c, "     Expected ZT driver version  : %d.%d.x.x       \n",
                         KOR_EXPECTED_ZT_DRIVER_MAJOR, KOR_EXPECTED_ZT_DRIVER_MINOR);
    if (driverLoaded) {
        char version[KOR_DRIVER_VERSION_SIZE] = {};
        const KOR_STATUS status = KorGetDriverVersion(version);
        version[sizeof(version) - 1] = '\0';
        _KorDebugWriteLineTo(stream, c, "     ZT driver version : %s (%s)                   \n",
                             status == KOR_SUCCESS ? version : KorGetStatusCodeText(status),
                             _KorIsZtDriverVersionCorrect() ? "CORRECT" : "INCORRECT");
    }

    const bool ensDrivers = osId == KOR_OS_ID_ESXI32 || osId == KOR_OS_ID_ESXI64E;
    _KorDumpBaseDriverVersion(stream, "     SELK      Version   : %s                      \n", 3);
    if (ensDrivers) {
        _KorDumpBaseDriverVersion(stream, "     SELK-ENS  Version   : %s                      \n", 4);
    }
    _KorDumpBaseDriverVersion(stream, "     PARVOX     Version   : %s                      \n", 1);
    if (ensDrivers) {
        _KorDumpBaseDriverVersion(stream, "     PARVOX-ENS Version   : %s                      \n", 2);
    }
    _KorDumpBaseDriverVersion(stream, "     VOSK       Version   : %s                      \n", 0);
    _KorDumpBaseDriverVersion(stream, "     VEXA       Version   : %s                      \n", 5);

    if (_KorParseDebugMask(KorGetEnvironmentVariable(KOR_DEBUG_MASK_VARIABLE, nullptr, 0), nullptr)) {
        _KorDumpLegacyDrivers(stream);
    }
    _KorDebugWriteLineTo(stream, c, "==========================================\n");
}
