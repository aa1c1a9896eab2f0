// Registration of the 100-gigabit family with the access layer
// (module id 7) and with the adapter list (the family's diagnostic slot filler).
#include "diag/vexa_diag.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"


KOR_STATUS KorVexaRegisterModule() {
    KOR_STATUS status = _KorRegisterModule(KOR_VEXA_MODULE_ID, _KorVexaGetModuleInterface());
    if (status == KOR_SUCCESS) {
        status = BrunRegisterFamilySlotFiller(KOR_VEXA_MODULE_ID, _BrunVexaInitFunctionPointers);
    }
    return status;
}
