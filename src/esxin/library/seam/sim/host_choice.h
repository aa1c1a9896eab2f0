// The simulated host as the files of the simulated implementation share it.
#pragma once

#include <atomic>
#include <string>

// Set once a host was chosen and found usable, cleared (under the choice's mutex) before
// another choice: every management call asks, and answers from it without a call or the lock.
extern std::atomic<bool> g_KorSeamSimUsable;
// Chooses the host (on first use) and tells whether it is usable.
bool _KorSeamSimChooseUsableHost();

// True when a simulated host is chosen and usable (chooses on first use).
inline bool _KorSeamSimHostUsable() {
    return g_KorSeamSimUsable.load(std::memory_order_acquire) || _KorSeamSimChooseUsableHost();
}
// The chosen folder ("" for none); chooses on first use.
std::string _KorSeamSimHostDir();
