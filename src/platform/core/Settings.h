#pragma once
// Quillon.ini: the settings a user edits by hand (service keys and base URLs, tethering scope, ...).
// The file is $QUILLON_CONFIG when that is set, else Quillon.ini in the user's config folder.
#include <QString>
#include <QStringList>

namespace quillon {

class SecretStore;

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

    // The file's path as the program resolves it.
    static QString defaultPath();

private:
    QString path_;
};

}  // namespace quillon
