// Every family's simulated adapter, registered in one place.
#include "registry/family_models.h"

#include "model/parvox/parvox_model.h"
#include "model/selk/selk_model.h"
#include "model/vexa/vexa_model.h"
#include "model/vosk/vosk_model.h"

namespace hostsim {

void registerFamilyModels() {
    vexa::registerVexaModel();
    parvox::registerParvoxModel();
    selk::registerSelkModel();
    vosk::registerVoskModel();
}

}  // namespace hostsim
