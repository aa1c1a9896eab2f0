// Private to the device initialisation, matching, validation and availability sources.
#pragma once

#include "config/vem_config.h"
#include "core/vem_options.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"
#include "log/vem_log.h"
