// The update tool's exit codes that the end-to-end tests expect, named as in its exit-code
// table (the texts the tool prints beside them are checked where a test needs them).
#pragma once

namespace lumora_exit {

constexpr int kSuccess = 0;
constexpr int kGenericError = 1;  // also where an internal result of the image check ends
constexpr int kConfigFileError = 2;
constexpr int kUpdateError = 6;
constexpr int kDeviceNotFound = 19;
constexpr int kFlashBadImage = 23;
constexpr int kLowerSecurityRevision = 25;
constexpr int kLockdown = 29;
constexpr int kNextUpdateAvailable = 50;  // take the reset action and run the tool again
constexpr int kUpdateAvailable = 51;

}  // namespace lumora_exit
