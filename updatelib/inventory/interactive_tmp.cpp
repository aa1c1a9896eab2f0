#include "inventory/vem_interactive.h"
#include "list/vem_list.h"
VEM_STATUS InteractiveMode(VEM_LIST* devices) { return VemListGetCount(devices) == 0 ? 19 : 0; }
VEM_STATUS DetermineUefiCertificate(VEM_MESSAGE_FUNCTION) { return 0; }
