#include "platform/mailnet/ZipWriter.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace quillon {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString zipErrorText(zip_t* archive) { return QString::fromUtf8(zip_strerror(archive)); }

}  // namespace

void writeZip(const QString& zipPath, const QStringList& files) {
    if (zipPath.trimmed().isEmpty()) fail("No zip file name was given.");
    if (files.isEmpty()) fail("There are no files to put into the zip file " + zipPath + ".");
    // Check every source before anything is written, and give each its name in the archive: a
    // later file with a name already taken is stored as "name (2).ext", "name (3).ext", ...
    QSet<QString> names;
    QStringList entryNames;
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) fail("The file " + path + " to put into the zip file does not exist.");
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) fail("The file " + path + " to put into the zip file cannot be read.");
        QString name = info.fileName();
        for (int n = 2; names.contains(name.toCaseFolded()); ++n) {
            const QString suffix = info.completeSuffix();
            const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
            name = stem + " (" + QString::number(n) + ")" + (suffix.isEmpty() ? QString() : "." + suffix);
        }
        names.insert(name.toCaseFolded());
        entryNames << name;
    }

    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail("The zip file " + zipPath + " cannot be created: " + reason + ".");
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) {
            const QString reason = zipErrorText(archive);
            zip_discard(archive);
            fail("The file " + path + " cannot be added to the zip file: " + reason + ".");
        }
        const QByteArray name = entryNames[i].toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            const QString reason = zipErrorText(archive);
            zip_source_free(source);
            zip_discard(archive);
            fail("The file " + path + " cannot be added to the zip file: " + reason + ".");
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0) {
            const QString reason = zipErrorText(archive);
            zip_discard(archive);
            fail("The zip file " + zipPath + " cannot use deflate: " + reason + ".");
        }
    }
    // Writes a temporary file beside the target and renames it at the end.
    if (zip_close(archive) < 0) {
        const QString reason = zipErrorText(archive);
        zip_discard(archive);
        fail("The zip file " + zipPath + " cannot be written: " + reason + ".");
    }
}

}  // namespace quillon
