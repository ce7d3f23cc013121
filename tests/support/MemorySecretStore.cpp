#include "support/MemorySecretStore.h"

namespace quillon {

std::optional<QString> MemorySecretStore::read(const QString& key) {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}
void MemorySecretStore::write(const QString& key, const QString& value) { values_.insert(key, value); }
void MemorySecretStore::remove(const QString& key) { values_.remove(key); }

}  // namespace quillon
