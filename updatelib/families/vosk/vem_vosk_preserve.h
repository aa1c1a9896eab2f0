// The gigabit family's own preservation item: the setup words of its gqai generation, whose
// OEM-D bit the image keeps when the OEM-D option is set.
#pragma once

#include "preserve/vem_preserve.h"

VEM_STATUS _VemGqaiPreserveSetup(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
