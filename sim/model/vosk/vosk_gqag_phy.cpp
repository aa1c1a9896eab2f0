// The PHY side of the simulated gqab and gqag boards.
#include "model/vosk/vosk_gqag_phy.h"

namespace hostsim::vosk {

bool isPllCheck(uint32_t page, uint32_t reg) { return page == kPllPage && reg == kPllRegister; }

// The yqg PHY leaves reset within the MAC's own wait; the model shows it ready at once.
uint32_t phyPowerManagement(uint32_t stored) { return stored | kPhpmPhyReady; }

}  // namespace hostsim::vosk
