// The cursor and state rules of ClientDataSet, as a table of small scripts.
//
// Each script runs on a fresh data set with the fields ID (auto-increment), Kind string(1),
// Name string(5), Num integer and Note memo. One step per line:
//   add K,N          append, Kind=K, Name=N, post ("~" leaves a field null)
//   append | edit | post | cancel | delete | empty | first | last | next | prior
//   set F=v          write field F ("~" clears it)
//   index A;B        setIndexFieldNames
//   filter TEXT      setFilter;  filtered 1|0  setFiltered
//   locate A;B=x;y -> 1|0        locate with text values ("~" = null), expecting the result
//   remember-key     keep recordKey();  goto-key -> 1|0  gotoRecordKey of it, expecting the result
//   throws STEP      the step must throw DataSetError
//   expect what=v    cur (Name of the current record), id, state, count, recNo, eof, bof,
//                    modified, null (Name is null), order (Names in visible order; leaves the
//                    cursor where it was), signalled (recordChanged since the last check)
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillon;

namespace {

struct Script {
    const char* name;
    std::vector<std::string> steps;
};

class Runner {
public:
    Runner() : ds("Cursor") {
        ds.setFieldDefs({{"ID", FieldType::AutoInc},
                         {"Kind", FieldType::String, 1},
                         {"Name", FieldType::String, 5},
                         {"Num", FieldType::Integer},
                         {"Note", FieldType::Memo}});
        ds.createDataSet();
        QObject::connect(&ds, &ClientDataSet::recordChanged, [this] { ++signals_; });
    }

    void run(const std::string& step) {
        SCOPED_TRACE("step: " + step);
        const QString s = QString::fromStdString(step);
        const QString cmd = s.section(u' ', 0, 0);
        const QString rest = s.section(u' ', 1);
        if (cmd == u"throws") {
            EXPECT_THROW(run(rest.toStdString()), DataSetError);
        } else if (cmd == u"add") {
            ds.append();
            set("Kind", rest.section(u',', 0, 0));
            set("Name", rest.section(u',', 1));
            ds.post();
        } else if (cmd == u"append") {
            ds.append();
        } else if (cmd == u"edit") {
            ds.edit();
        } else if (cmd == u"post") {
            ds.post();
        } else if (cmd == u"cancel") {
            ds.cancel();
        } else if (cmd == u"delete") {
            ds.deleteRecord();
        } else if (cmd == u"empty") {
            ds.emptyDataSet();
        } else if (cmd == u"first") {
            ds.first();
        } else if (cmd == u"last") {
            ds.last();
        } else if (cmd == u"next") {
            ds.next();
        } else if (cmd == u"prior") {
            ds.prior();
        } else if (cmd == u"set") {
            set(rest.section(u'=', 0, 0), rest.section(u'=', 1));
        } else if (cmd == u"index") {
            ds.setIndexFieldNames(rest);
        } else if (cmd == u"filter") {
            ds.setFilter(rest);
        } else if (cmd == u"filtered") {
            ds.setFiltered(rest == u"1");
        } else if (cmd == u"remember-key") {
            key_ = ds.recordKey();
        } else if (cmd == u"goto-key") {
            EXPECT_EQ(ds.gotoRecordKey(key_), rest == u"-> 1");
        } else if (cmd == u"locate") {
            const QString query = rest.section(QStringLiteral(" -> "), 0, 0);
            const bool want = rest.section(QStringLiteral(" -> "), 1) == u"1";
            QVariantList values;
            for (const QString& v : query.section(u'=', 1).split(u';'))
                values << (v == u"~" ? QVariant() : QVariant(v));
            EXPECT_EQ(ds.locate(query.section(u'=', 0, 0), values), want);
        } else if (cmd == u"expect") {
            expect(rest.section(u'=', 0, 0), rest.section(u'=', 1));
        } else {
            FAIL() << "unknown step";
        }
    }

    ClientDataSet ds;

private:
    void set(const QString& field, const QString& v) {
        if (v == u"~")
            ds.fieldByName(field).clear();
        else
            ds.fieldByName(field).setAsString(v);
    }

    static QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

    QString order() {
        EXPECT_EQ(ds.state(), DataSetState::Browse) << "order is read in browse state only";
        const qint64 keep = ds.recordKey();
        QStringList names;
        for (ds.first(); !ds.eof(); ds.next())
            names << (ds.fieldByName("Name").isNull() ? QStringLiteral("~") : ds.fieldByName("Name").asString());
        if (keep) ds.gotoRecordKey(keep);
        return names.join(u',');
    }

    void expect(const QString& what, const QString& want) {
        QString got;
        if (what == u"cur") got = ds.fieldByName("Name").asString();
        else if (what == u"id") got = QString::number(ds.fieldByName("ID").asInteger());
        else if (what == u"state") {
            static const char* names[] = {"Inactive", "Browse", "Edit", "Insert"};
            got = QString::fromLatin1(names[int(ds.state())]);
        } else if (what == u"count") got = QString::number(ds.recordCount());
        else if (what == u"recNo") got = QString::number(ds.recNo());
        else if (what == u"eof") got = flag(ds.eof());
        else if (what == u"bof") got = flag(ds.bof());
        else if (what == u"modified") got = flag(ds.modified());
        else if (what == u"null") got = flag(ds.fieldByName("Name").isNull());
        else if (what == u"order") got = order();
        else if (what == u"signalled") {
            got = flag(signals_ > 0);
            signals_ = 0;
        } else {
            ADD_FAILURE() << "unknown expectation " << what.toStdString();
        }
        EXPECT_EQ(got.toStdString(), want.toStdString()) << what.toStdString();
    }

    int signals_ = 0;
    qint64 key_ = 0;
};

const Script kScripts[] = {
    {"EmptySetIsAtBothEnds",
     {"first", "expect eof=1", "expect bof=1", "expect count=0", "expect recNo=0", "expect null=1",
      "next", "expect eof=1", "prior", "expect bof=1", "last", "expect eof=1", "expect cur=",
      "throws delete"}},
    {"NextOnLastSetsEofAndStays",
     {"add S,a", "add S,b", "first", "expect bof=1", "expect eof=0", "next", "expect cur=b",
      "expect eof=0", "next", "expect cur=b", "expect eof=1", "expect recNo=2", "prior", "expect cur=a",
      "expect eof=0", "expect bof=0", "prior", "expect cur=a", "expect bof=1", "last", "expect cur=b",
      "expect eof=1"}},
    {"AppendPostAssignsIdsAndCounts",
     {"append", "expect state=Insert", "expect count=0", "expect recNo=0", "set Name=x", "expect modified=1",
      "post", "expect state=Browse", "expect id=1", "expect count=1", "expect recNo=1", "add S,y",
      "expect id=2", "expect cur=y", "expect count=2"}},
    {"MovingPostsAModifiedRecord",
     {"add S,a", "append", "set Name=b", "first", "expect state=Browse", "expect count=2", "expect cur=a",
      "edit", "set Name=c", "next", "expect order=c,b"}},
    {"MovingCancelsAnUnmodifiedRecord",
     {"add S,a", "append", "first", "expect count=1", "edit", "last", "expect state=Browse",
      "expect order=a", "append", "index Name", "expect state=Browse", "expect count=1", "append",
      "filtered 1", "expect count=1", "append", "locate Name=a -> 1", "expect count=1"}},
    {"AppendPostsTheRecordBeingEdited",
     {"add S,a", "edit", "set Name=b", "append", "expect state=Insert", "cancel", "expect order=b"}},
    {"CancelRestoresAndLandsOnLast",
     {"add S,a", "add S,b", "first", "edit", "set Name=z", "expect cur=z", "cancel", "expect cur=a",
      "expect state=Browse", "append", "set Name=c", "cancel", "expect count=2", "expect cur=b"}},
    {"PostInBrowseAndCancelInBrowseDoNothing",
     {"add S,a", "post", "cancel", "expect count=1", "expect state=Browse", "expect cur=a"}},
    {"WritingInBrowseThrows", {"add S,a", "throws set Name=b", "expect cur=a", "throws set ID=5"}},
    {"EditOnEmptyAppends", {"edit", "expect state=Insert", "set Name=a", "post", "expect count=1", "edit",
                            "expect state=Edit", "edit", "expect state=Edit"}},
    {"DeleteMovesToNextOrPrevious",
     {"add S,a", "add S,b", "add S,c", "first", "next", "delete", "expect cur=c", "expect count=2", "delete",
      "expect cur=a", "delete", "expect count=0", "expect eof=1", "expect bof=1", "throws delete"}},
    {"DeleteWhileInsertingCancels",
     {"add S,a", "append", "set Name=b", "delete", "expect count=1", "expect state=Browse", "expect cur=a"}},
    {"DeleteWhileEditingRemovesTheRecord",
     {"add S,a", "add S,b", "first", "edit", "set Name=z", "delete", "expect order=b", "expect state=Browse"}},
    {"EmptyDataSetRemovesEverything", {"add S,a", "add S,b", "append", "empty", "expect count=0",
                                       "expect state=Browse", "add S,c", "expect id=3"}},
    {"StringIsCutToItsSize", {"append", "set Name=abcdefgh", "expect cur=abcde", "set Kind=RS", "post",
                              "locate Kind=R -> 1", "locate Name=abcdefgh -> 0"}},
    {"NullIsNotEmpty",
     {"append", "expect null=1", "set Name=", "expect null=0", "expect cur=", "post", "expect null=0",
      "edit", "set Name=~", "post", "expect null=1", "locate Name=~ -> 1"}},
    {"IndexOrdersWithNullsFirstAndTiesByInsertion",
     {"add S,b", "add R,z", "add S,a", "add ~,m", "add S,b", "add R,~", "index Kind;Name",
      "expect order=m,~,z,a,b,b", "first", "next", "next", "next", "next", "expect id=1", "next",
      "expect id=5", "index", "expect order=b,z,a,m,b,~"}},
    {"IndexIsOrdinalAndCaseSensitive",
     {"add S,b", "add S,B", "add S,a", "add S,A", "add S,_", "index Name", "expect order=A,B,_,a,b"}},
    {"PostedRecordTakesItsPlaceAndStaysCurrent",
     {"index Name", "add S,d", "add S,b", "append", "set Name=c", "post", "expect cur=c", "expect recNo=2",
      "first", "edit", "set Name=e", "post", "expect cur=e", "expect recNo=3", "expect order=c,d,e"}},
    {"ChangingTheIndexKeepsTheCurrentRecord",
     {"add S,c", "add S,a", "add S,b", "first", "expect cur=c", "index Name", "expect cur=c",
      "expect recNo=3", "index", "expect recNo=1", "throws index Nope", "expect cur=c"}},
    {"LocateFindsTheFirstMatchInIndexOrder",
     {"add S,b", "add R,b", "add S,a", "index Kind;Name", "last", "locate Name=b -> 1", "expect id=2",
      "locate Kind=S -> 1", "expect cur=a", "locate Kind;Name=S;b -> 1", "expect id=1",
      "locate Name;Kind=b;S -> 1", "expect id=1", "locate Num=~ -> 1", "expect id=2", "expect eof=0"}},
    {"LocateMissLeavesTheCursor",
     {"add S,a", "add S,b", "first", "next", "locate Name=zz -> 0", "expect cur=b", "expect eof=0",
      "locate Name=B -> 0", "locate Num=x -> 0", "locate ID=2 -> 1", "expect cur=b", "throws locate Nope=a -> 0",
      "throws locate Kind;Name=S -> 0", "expect cur=b"}},
    {"LocateOnIdFindsLargeValues", {"add S,a", "locate ID=4294309340 -> 0", "locate ID=1 -> 1"}},
    {"FilterHidesRecords",
     {"add S,a", "add R,b", "add S,c", "filter [Kind] = 'S'", "expect count=3", "filtered 1", "expect count=2",
      "expect order=a,c", "expect recNo=1", "next", "expect cur=c", "expect recNo=2", "locate Name=b -> 0",
      "expect cur=c", "filtered 0", "expect count=3", "expect cur=a"}},
    {"FilterWithQuotesAndTwoConditions",
     {"add S,O'Br", "add S,OBr", "add R,O'Br", "filter Kind = 'S'  and [Name]='O''Br'", "filtered 1",
      "expect order=O'Br", "expect count=1", "expect id=1"}},
    {"FilteredOutRecordsAreUnreachable",
     {"add S,a", "add R,b", "remember-key", "filter [Kind] = 'S'", "filtered 1", "goto-key -> 0",
      "add R,c", "expect count=1", "expect cur=a", "edit", "set Kind=R", "post", "expect count=0",
      "expect eof=1", "expect null=1", "filtered 0", "expect count=3", "goto-key -> 1", "expect cur=b"}},
    {"BadFiltersAreRefused",
     {"add S,a", "throws filter [Kind] = S", "throws filter [Kind] = 'S' OR [Name] = 'a'",
      "throws filter [Kind = 'S'", "throws filter Kind 'S'", "filter [Nope] = 'x'", "throws filtered 1",
      "expect count=1", "filter", "filtered 1", "expect count=1"}},
    {"RecordChangedFollowsTheCursor",
     {"add S,a", "expect signalled=1", "add S,b", "expect signalled=1", "first", "expect signalled=1",
      "edit", "set Name=c", "expect signalled=1", "cancel", "expect signalled=1", "delete",
      "expect signalled=1", "throws set Name=x", "expect signalled=0"}},
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class CursorRules : public ::testing::TestWithParam<Script> {};

TEST_P(CursorRules, Script) {
    Runner r;
    for (const std::string& step : GetParam().steps) r.run(step);
}

INSTANTIATE_TEST_SUITE_P(Table, CursorRules, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataSetEvents, NewRecordWritesDoNotCountAsAChange) {
    Runner r;
    r.ds.onNewRecord = [](ClientDataSet& ds) { ds.fieldByName("Kind").setAsString("S"); };
    r.ds.append();
    EXPECT_EQ(r.ds.fieldByName("Kind").asString(), "S");
    EXPECT_FALSE(r.ds.modified());
    r.ds.first();  // unmodified: cancelled
    EXPECT_EQ(r.ds.recordCount(), 0);
    r.ds.append();
    r.ds.fieldByName("Name").setAsString("n");
    r.ds.post();
    EXPECT_EQ(r.ds.fieldByName("Kind").asString(), "S");
}

TEST(DataSetEvents, BeforePostCanStopThePost) {
    Runner r;
    int calls = 0;
    r.ds.beforePost = [&](ClientDataSet& ds) {
        ++calls;
        if (ds.fieldByName("Name").asString().isEmpty()) throw DataSetError("Name is required");
    };
    r.ds.append();
    r.ds.fieldByName("Num").setAsInteger(3);
    EXPECT_THROW(r.ds.post(), DataSetError);
    EXPECT_EQ(r.ds.state(), DataSetState::Insert);
    EXPECT_THROW(r.ds.first(), DataSetError);  // the implicit post is stopped the same way
    EXPECT_EQ(r.ds.state(), DataSetState::Insert);
    EXPECT_EQ(r.ds.fieldByName("Num").asInteger(), 3);
    r.ds.fieldByName("Name").setAsString("ok");
    r.ds.post();
    EXPECT_EQ(r.ds.recordCount(), 1);
    EXPECT_EQ(calls, 3);
}

TEST(DataSetFields, UnknownNamesAndPositionsAreErrors) {
    Runner r;
    try {
        r.ds.fieldByName("Missing");
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find("Missing"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Cursor"), std::string::npos) << e.what();
    }
    EXPECT_THROW(r.ds.fields(5), DataSetError);
    EXPECT_EQ(r.ds.fieldIndex("name"), 2);  // names match regardless of case
    EXPECT_EQ(r.ds.fields(2).name(), "Name");
}

TEST(DataSetFields, ConversionsBetweenTypes) {
    Runner r;
    r.ds.append();
    r.ds.fieldByName("Num").setAsString("42");
    EXPECT_EQ(r.ds.fieldByName("Num").asString(), "42");
    EXPECT_EQ(r.ds.fieldByName("Num").value(), QVariant(42));
    EXPECT_THROW(r.ds.fieldByName("Num").setAsString("4x"), DataSetError);
    EXPECT_THROW(r.ds.fieldByName("Num").setAsLargeInt(4294309340LL), DataSetError);  // 32-bit field
    r.ds.fieldByName("Num").setAsString("");
    EXPECT_TRUE(r.ds.fieldByName("Num").isNull());
    r.ds.fieldByName("Name").setAsInteger(12345678);
    EXPECT_EQ(r.ds.fieldByName("Name").asString(), "12345");
    EXPECT_EQ(r.ds.fieldByName("Name").asInteger(), 12345);
    r.ds.fieldByName("Note").setValue(QVariant());
    EXPECT_TRUE(r.ds.fieldByName("Note").isNull());
    EXPECT_EQ(r.ds.fieldByName("Note").asString(), "");
    EXPECT_EQ(r.ds.fieldByName("Note").asInteger(), 0);
}

TEST(DataSetFields, ClosedDataSetReadsNullAndRefusesMoves) {
    ClientDataSet ds("Closed");
    ds.setFieldDefs({{"Name", FieldType::String, 5}});
    EXPECT_TRUE(ds.fields(0).isNull());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.eof());
    EXPECT_THROW(ds.first(), DataSetError);
    EXPECT_THROW(ds.append(), DataSetError);
    EXPECT_THROW(ds.setFieldDefs({{"Bad", FieldType::String, 0}}), DataSetError);
    EXPECT_THROW(ds.setFieldDefs({{"A", FieldType::Memo}, {"a", FieldType::Memo}}), DataSetError);
}

}  // namespace
