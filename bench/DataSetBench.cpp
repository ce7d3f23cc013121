// Recording one transfer in the photo history: append one record with every field set, post,
// save. The cost must not depend on how many rows the file already holds.
//   build/bench/data_bench            (files are made in a temporary folder)
#include "platform/data/ClientDataSet.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

using namespace quillon;

namespace {

// ID is field 0 and is auto-incremented, so fillPhoto sets fields 1 through 13 by position in this
// order.
QList<FieldDef> photoFields() {
    return {{"ID", FieldType::AutoInc},           {"PhotoName", FieldType::String, 50},
            {"PhotoDesc", FieldType::String, 150}, {"PhotoPath", FieldType::String, 200},
            {"SentRecv", FieldType::String, 1},    {"SourceDst", FieldType::String, 20},
            {"DateSentRecv", FieldType::String, 26}, {"Comments", FieldType::Memo},
            {"Tags", FieldType::String, 200},      {"PhotoAlb", FieldType::String, 50},
            {"UserID", FieldType::String, 25},     {"UserName", FieldType::String, 25},
            {"AlbFrApp", FieldType::String, 1},    {"DateCreated", FieldType::DateTime}};
}

// Sets every field except ID. SentRecv is "R" only for multiples of 3 (n = 3 gives "R", n = 4
// gives "S"); DateSentRecv is a fixed 25-character string, within its size of 26.
void fillPhoto(ClientDataSet& ds, int n) {
    ds.fields(1).setAsString(QStringLiteral("Photo %1").arg(n));
    ds.fields(2).setAsString(QStringLiteral("A picture taken on a walk along the river, number %1").arg(n));
    ds.fields(3).setAsString(QStringLiteral("/home/user/Pictures/2023/walks/river/IMG_%1.jpg").arg(n, 6, 10, QChar(u'0')));
    ds.fields(4).setAsString(n % 3 ? QStringLiteral("S") : QStringLiteral("R"));
    ds.fields(5).setAsString(QStringLiteral("Google"));
    ds.fields(6).setAsString(QStringLiteral("2023071413451012345678901"));
    ds.fields(7).setAsString(QStringLiteral("Some comments about this photo"));
    ds.fields(8).setAsString(QStringLiteral("river,walk,summer"));
    ds.fields(9).setAsString(QStringLiteral("Summer walks"));
    ds.fields(10).setAsString(QStringLiteral("user-1234567890"));
    ds.fields(11).setAsString(QStringLiteral("Jo Example"));
    ds.fields(12).setAsString(QStringLiteral("N"));
    ds.fields(13).setAsDateTime(QDateTime::currentDateTime());
}

// The prepared files, made once per run.
struct Files {
    QTemporaryDir dir;
    // Maps a row count to its prepared file, so each size is built only once per run.
    std::map<int, QString> byRows;

    // Builds a file with `rows` records, indexed on SentRecv;PhotoPath, closes it, and caches the
    // path. The returned reference stays valid because std::map entries do not move when others
    // are inserted.
    const QString& get(int rows) {
        auto it = byRows.find(rows);
        if (it != byRows.end()) return it->second;
        const QString path = dir.filePath(QStringLiteral("Photos-%1.cds").arg(rows));
        ClientDataSet ds("ClientDataSet1");
        ds.setFieldDefs(photoFields());
        ds.setFileName(path);
        ds.createDataSet();
        ds.setIndexFieldNames("SentRecv;PhotoPath");
        for (int i = 0; i < rows; ++i) {
            ds.append();
            fillPhoto(ds, i);
            ds.post();
        }
        ds.close();
        return byRows.emplace(rows, path).first->second;
    }
};

Files& files() {
    // The function-local static keeps the temporary folder, and every file in it, until the
    // program exits.
    static Files f;
    return f;
}

// `ms` must not be empty. With 300 samples, the median is element 150 and p90 is element 270 of
// the sorted times.
void reportMedian(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

void BM_AppendPostSave(benchmark::State& state) {
    const QString path = files().get(int(state.range(0)));
    ClientDataSet ds("ClientDataSet1");
    ds.setFileName(path);
    ds.open();
    ds.setIndexFieldNames("SentRecv;PhotoPath");
    std::vector<double> ms;
    // Numbering starts at 1,000,000, so appended names and paths never repeat those of the
    // prepared rows, which are numbered 0 to 99,999 at most.
    int n = 1'000'000;
    // Each iteration appends to the same open dataset and saves it over the prepared file, so over
    // 300 iterations the file grows from 10 to 310 rows, or from 100,000 to 100,300.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ds.append();
        fillPhoto(ds, n++);
        ds.post();
        ds.saveToFile();
        const auto t1 = std::chrono::steady_clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        // With UseManualTime, only this measured span is counted; anything the loop does outside
        // it is not.
        state.SetIterationTime(d);
        ms.push_back(d * 1000.0);
    }
    ds.close();
    reportMedian(state, ms);
}
// Running the same 300 iterations at 10 and at 100,000 rows shows whether the cost grows with the
// size of the file.
BENCHMARK(BM_AppendPostSave)->Arg(10)->Arg(100'000)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenAndIndex(benchmark::State& state) {
    const QString path = files().get(int(state.range(0)));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Construction, open and index building all fall inside the timed span.
        ClientDataSet ds("ClientDataSet1");
        ds.setFileName(path);
        ds.open();
        ds.setIndexFieldNames("SentRecv;PhotoPath");
        // DoNotOptimize keeps the record count from being dropped, so the opened data is actually
        // used.
        benchmark::DoNotOptimize(ds.recordCount());
        const auto t1 = std::chrono::steady_clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(d);
        ms.push_back(d * 1000.0);
        // The close happens after the time is taken, so it is not measured.
        ds.close();
    }
    reportMedian(state, ms);
}
BENCHMARK(BM_OpenAndIndex)->Arg(100'000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
