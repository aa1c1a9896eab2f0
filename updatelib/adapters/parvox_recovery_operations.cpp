// The 10-gigabit family's operations for a Tqk or Vqh whose firmware runs its recovery image:
// the function's MAC address, which the firmware still serves from its PFA as in normal mode.
#include "adapters/vem_parvox_operations.h"
#include "devices/vem_device.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

VEM_STATUS _VemTqkMacAddressFromSecureArea(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const VEM_STATUS status = _VemTqkReadMacAddress(function, VEM_MAC_ADDRESS_LAN, function->LanMac);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemTqkReadMacAddress error", status);
    }
    return status;
}
