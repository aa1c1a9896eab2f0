// The simulated host as the files of the simulated implementation share it.
#pragma once

#include <string>

// True when a simulated host is chosen and usable (chooses on first use).
bool _KorSeamSimHostUsable();
// The chosen folder ("" for none); chooses on first use.
std::string _KorSeamSimHostDir();
