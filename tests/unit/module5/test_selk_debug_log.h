// The access layer's debug print caught in a log file, as the 40-gigabit tests name it.
#pragma once

#include "debug_log_capture.h"

namespace selktest {

using lumora_test::CaptureDebugLog;
using lumora_test::DebugLogCapture;

}  // namespace selktest
