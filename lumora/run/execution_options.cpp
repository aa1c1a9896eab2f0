// The execution options of a run: the hexadecimal value of the environment variable
// TAV_CONFIG, read once when the run starts.
#include <cstring>

#include "kor_os.h"
#include "pim.h"
#include "readers/vem_readers.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"

namespace {

constexpr size_t LUMORA_EXECUTION_OPTIONS_TEXT_SIZE = 100;
constexpr const char* LUMORA_BLANKS = " \t";

uint32_t gLumoraExecutionOptions = 0;

}  // namespace

uint32_t GetConfigurationEnvVariableValue() {
    char text[LUMORA_EXECUTION_OPTIONS_TEXT_SIZE] = {};
    if (KorGetEnvironmentVariable(LUMORA_EXECUTION_OPTIONS_VARIABLE, text, sizeof(text)) == nullptr) {
        VemDebugTrace("Env variable TAV_CONFIG is not set.\n");
        return 0;
    }
    // A value too long for the buffer leaves it empty, which is no hexadecimal value either.
    text[sizeof(text) - 1] = '\0';
    _VemTrimLeft(text, LUMORA_BLANKS);
    _VemTrimRight(text, LUMORA_BLANKS);
    if (!PimIsHexString(text)) {
        VemDebugTrace("Env variable TAV_CONFIG is not a hex value. Skipping execution customization.\n");
        return 0;
    }
    uint32_t value = 0;
    VEM_STATUS status = _VemConvertHexStringToUint32(text, &value);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("_VemConvertHexStringToUint32 error", status);
        return 0;
    }
    VemDebugTrace("Value store in enviromental variable TAV_CONFIG is %X.\n", value);
    return value;
}

uint32_t _LumoraGetExecutionOptions() { return gLumoraExecutionOptions; }

void _LumoraSetExecutionOptions(uint32_t options) { gLumoraExecutionOptions = options; }
