// The port tool's hold on the adapters a change reads and writes: a record lock on each
// adapter's byte of the instance lock file the update tool takes, from before the current
// setting is read until the new one is written. Two changes of one adapter (or a change while
// the update tool works on it) then follow each other, each reading what the other wrote,
// instead of both writing back what they read first. A run that finds the byte held waits
// for it and says so once.
#pragma once

#include "devices/orva_device.h"

// Locks the byte of every device of the list. A lock file that cannot be opened or locked for
// another reason than a holder is traced and the change goes on, as the update tool does.
void OrvaLockDevices(ORVA_LIST* list);
// Releases every lock taken and closes the lock file.
void OrvaUnlockDevices();
