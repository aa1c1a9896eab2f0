#pragma once
#include "list/vem_list.h"
#include "log/vem_status.h"
#include <cstdint>
typedef void (*VEM_MESSAGE_FUNCTION)(uint32_t level, const char* format, ...);
VEM_STATUS InteractiveMode(VEM_LIST* devices);
VEM_STATUS DetermineUefiCertificate(VEM_MESSAGE_FUNCTION messageFunction);
