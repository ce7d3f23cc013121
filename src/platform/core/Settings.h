#pragma once
// Quillon.ini: the settings a user edits by hand (service keys and base URLs, tethering scope, ...).
// The file is $QUILLON_CONFIG when that is set, else Quillon.ini in the user's config folder.
#include "platform/secrets/SecretStore.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillon {

class Settings {
public:
    // The program-wide settings, loaded on first use.
    static Settings& instance();
    // Drops the loaded values; the next instance() reads the file again (tests change the file).
    static void reset();

    explicit Settings(QString path);

    QString path() const { return path_; }
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    int intValue(const QString& section, const QString& key, int fallback) const;
    bool contains(const QString& section, const QString& key) const;
    QStringList sections() const;

    // Moves every `secret=` and `password=` entry of the file into the store (as "section/key"):
    // the value as written up to the end of its line (';' included). Only the lines the store took
    // are removed; the rest of the file stays byte for byte. Returns the keys moved. When the store
    // refuses one, the others still move and the first refusal is thrown afterwards. A store that
    // cannot take secrets now (SecretStore::unavailableReason) gets none: every line stays and
    // that reason is thrown.
    QStringList moveSecretsInto(SecretStore& store);
    // The `secret=` and `password=` entries still in the file ("section/key" -> value as written),
    // read as moveSecretsInto reads them.
    QHash<QString, QString> secretsInFile() const;

    // The file's path as the program resolves it.
    static QString defaultPath();

private:
    QString path_;
};

// The program's secret store as the program uses it: a secret whose line is still in Quillon.ini (the
// store has not taken it yet: a keyring that did not answer or refused at start) is read from
// there, so it works in this run; everything else goes to `store`.
class SettingsFirstSecretStore : public SecretStore {
public:
    explicit SettingsFirstSecretStore(std::unique_ptr<SecretStore> store) : store_(std::move(store)) {}
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override { store_->write(key, value); }
    void remove(const QString& key) override { store_->remove(key); }
    QString unavailableReason() const override { return store_->unavailableReason(); }

private:
    std::unique_ptr<SecretStore> store_;
};

}  // namespace quillon
