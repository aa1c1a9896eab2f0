// The 100-gigabit module registered for one test's scope, as both programs register it at
// start-up (its interface and the services it answers the image library), with what the
// registry held before put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "kor_adapter.h"
#include "vexa_i.h"

namespace zortest {

class RegisteredVexaModule {
public:
    RegisteredVexaModule()
        : module_(_KorGetRegisteredModule(KOR_MODULE_100G)),
          services_(_KorGetRegisteredModuleServices(KOR_MODULE_100G)) {
        EXPECT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
    }
    ~RegisteredVexaModule() {
        _KorRegisterModule(KOR_MODULE_100G, module_);
        _KorRegisterModuleServices(KOR_MODULE_100G, services_);
    }
    RegisteredVexaModule(const RegisteredVexaModule&) = delete;
    RegisteredVexaModule& operator=(const RegisteredVexaModule&) = delete;

private:
    const KOR_MODULE_INTERFACE* module_;
    const KOR_MODULE_FAMILY_SERVICES* services_;
};

}  // namespace zortest
