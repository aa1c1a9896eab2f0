// The image library: everything its callers use, by topic.
#pragma once

#include "zor_boot_config.h"
#include "zor_builders.h"
#include "zor_civd.h"
#include "zor_combos.h"
#include "zor_device_id.h"
#include "zor_flash_area.h"
#include "zor_flash_versions.h"
#include "zor_flb.h"
#include "zor_nvm_config.h"
#include "zor_orom_chain.h"
#include "zor_platform.h"
#include "zor_preboot.h"
#include "zor_status.h"
#include "zor_value_text.h"
#include "zor_vpd.h"
#include "zor_words.h"
