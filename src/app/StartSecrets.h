#pragma once
#include "platform/secrets/SecretStore.h"

#include <memory>

// Makes `store` the program's secret store at start. The secrets the user wrote into Quillon.ini move
// into it; what keeps it from taking them (a keyring that does not answer or refuses, a damaged
// secrets file) is shown once, and the program goes on: a secret still in Quillon.ini is read from
// there in this run.
void startSecretStore(std::unique_ptr<quillon::SecretStore> store);
