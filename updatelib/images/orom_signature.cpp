// Option-ROM components recognised by their signature text.
#include <cstring>

#include "vem_images.h"

namespace {

struct VEM_OROM_SIGNATURE {
    const char* Signature;
    VEM_OROM_COMPONENT_TYPE Type;
};

// Compared in this order, each with its terminator.
constexpr VEM_OROM_SIGNATURE VEM_OROM_SIGNATURES[] = {
    {"$LDR", VEM_OROM_COMPONENT_CLP_LOADER},  {"$CLP", VEM_OROM_COMPONENT_SMCLP},
    {"$OCD", VEM_OROM_COMPONENT_OCD},         {"$iSCSI", VEM_OROM_COMPONENT_ISCSI},
    {"$ISE", VEM_OROM_COMPONENT_ISCSI_SETUP}, {"$SC40", VEM_OROM_COMPONENT_IMAGE_SHARED_40G},
    {"$iFCoE", VEM_OROM_COMPONENT_FCOE},
};

}  // namespace

VEM_OROM_COMPONENT_TYPE _VemGetOromTypeFromSignature(const char* text) {
    if (text == nullptr) {
        return VEM_OROM_COMPONENT_NONE;
    }
    for (const VEM_OROM_SIGNATURE& entry : VEM_OROM_SIGNATURES) {
        if (strcmp(text, entry.Signature) == 0) {
            return entry.Type;
        }
    }
    return VEM_OROM_COMPONENT_NONE;
}
