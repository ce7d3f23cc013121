#include "app/StartSecrets.h"

#include "platform/core/Settings.h"
#include "platform/ui/ErrorGuard.h"

#include <stdexcept>

void startSecretStore(std::unique_ptr<quillon::SecretStore> store) {
    using namespace quillon;
    SecretStore& taking = *store;
    SecretStore::setInstance(std::make_unique<SettingsFirstSecretStore>(std::move(store)));
    runGuarded([&taking] {
        Settings::instance().moveSecretsInto(taking);  // says why when the store takes none
        if (const QString why = taking.unavailableReason(); !why.isEmpty()) throw std::runtime_error(why.toStdString());
    });
}
