#pragma once
#include "platform/secrets/SecretStore.h"

#include <QHash>

namespace quillon {

// Kept in memory only; for tests.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    int size() const { return values_.size(); }

private:
    QHash<QString, QString> values_;
};

}  // namespace quillon
