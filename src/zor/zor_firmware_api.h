// The firmware API check of an open adapter: the API version its firmware reports, against the
// newest and oldest minor versions the family's facts say this software knows.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "zor_status.h"

// How the firmware's API version stands against what the software knows.
enum ZOR_FIRMWARE_API_STATE : uint32_t {
    ZOR_FIRMWARE_API_SUPPORTED = 0,
    ZOR_FIRMWARE_API_MAJOR_NEWER = 1,  // a major version above the one known
    ZOR_FIRMWARE_API_MINOR_NEWER = 2,  // the known major, a minor above the newest known
    ZOR_FIRMWARE_API_OLDER = 3,        // a major below the one known, or a minor below the oldest
};

// The one major version of the firmware API the software knows.
constexpr uint16_t ZOR_FIRMWARE_API_MAJOR = 1;

// The state of the adapter's firmware API, from the firmware version text of the access layer
// ("FW:<major>.<minor> API:<major>.<minor>..."). `module` is the family the caller expects: an
// invalid adapter gives 0xC86E0001, a module other than the adapter's 0xC86E0005; a family that reports no firmware API, or an
// adapter whose module does not give the version, 0xC86E0003; a version that cannot be read or
// a text of another form 0xC86E0006.
ZOR_STATUS _ZorGetFirmwareApiState(KOR_ADAPTER_HANDLE adapter, KOR_MODULE_ID module, ZOR_FIRMWARE_API_STATE* state);
