// The zip writer, read back with libzip.
#include "platform/mailnet/ZipWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <QFile>

namespace quillon {
namespace {

struct Entry {
    QString name;
    quint16 method;
    QByteArray data;
};

QList<Entry> readZip(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("not a zip file");
    QList<Entry> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        out.append({QString::fromUtf8(st.name), st.comp_method, data});
    }
    zip_close(archive);
    return out;
}

using test::messageOf;

TEST(ZipWriter, StoresBareNamesDeflatedAndReplacesTheFile) {
    test::TempFolder folder;
    const QByteArray text = QByteArray("the same words again and again ").repeated(100);
    const QString x = folder.write("a/x.txt", text);
    const QString y = folder.write(QString::fromUtf8("b/Grüße.bin"), QByteArray("\x00\x01\x02", 3));
    const QString zip = folder.write("out/all.zip", "an older file that is not a zip");

    writeZip(zip, {x, y});
    const QList<Entry> entries = readZip(zip);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "x.txt");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[0].data, text);
    EXPECT_EQ(entries[1].name, QString::fromUtf8("Grüße.bin"));
    EXPECT_EQ(entries[1].data, QByteArray("\x00\x01\x02", 3));
    EXPECT_LT(QFile(zip).size(), text.size() / 4);
}

TEST(ZipWriter, NumbersLaterFilesOfANameAlreadyTaken) {
    test::TempFolder folder;
    const QStringList files = {folder.write("a/x.txt", "first"), folder.write("b/x.txt", "second"),
                               folder.write("c/X.txt", "third"), folder.write("d/notes", "n1"),
                               folder.write("e/notes", "n2"), folder.write("f/x.tar.gz", "t")};
    const QString zip = folder.file("all.zip");
    writeZip(zip, files);
    const QList<Entry> entries = readZip(zip);
    QStringList names;
    QList<QByteArray> data;
    for (const Entry& e : entries) {
        names << e.name;
        data << e.data;
    }
    EXPECT_EQ(names, QStringList({"x.txt", "x (2).txt", "X (3).txt", "notes", "notes (2)", "x.tar.gz"}));
    EXPECT_EQ(data, QList<QByteArray>({"first", "second", "third", "n1", "n2", "t"}));
}

TEST(ZipWriter, RefusesAndLeavesTheOldFile) {
    test::TempFolder folder;
    const QString x = folder.write("a/x.txt", "x");
    const QString zip = folder.write("keep.zip", "old");
    struct Case {
        const char* name;
        QString zipPath;
        QStringList files;
        QString expected;
    } cases[] = {
        {"missing source", zip, {x, folder.file("gone.txt")}, "The file " + folder.file("gone.txt") + " to put into the zip file does not exist."},
        {"no sources", zip, {}, "There are no files to put into the zip file"},
        {"folder that does not exist", folder.file("nowhere/new.zip"), {x}, "cannot be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = messageOf([&] { writeZip(c.zipPath, c.files); });
        EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
        EXPECT_EQ(test::readFile(zip), "old");
        EXPECT_FALSE(QFile::exists(folder.file("nowhere/new.zip")));
    }
}

}  // namespace
}  // namespace quillon
