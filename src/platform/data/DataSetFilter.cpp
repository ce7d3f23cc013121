#include "platform/data/DataSetFilter.h"

#include "platform/data/ClientDataSet.h"

namespace quillon::dsimpl {

namespace {

class Parser {
public:
    explicit Parser(const QString& s) : s_(s) {}

    QList<FilterCondition> run() {
        QList<FilterCondition> out;
        skipSpace();
        if (atEnd()) return out;
        for (;;) {
            out.append(condition());
            skipSpace();
            if (atEnd()) return out;
            if (!keywordAnd()) fail(QStringLiteral("AND expected"));
        }
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_.at(i_); }
    void skipSpace() {
        while (!atEnd() && peek().isSpace()) ++i_;
    }

    [[noreturn]] void fail(const QString& what) const {
        throw DataSetError(QStringLiteral("Cannot read the filter \"%1\": %2 at position %3")
                               .arg(s_, what)
                               .arg(i_ + 1)
                               .toStdString());
    }

    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

    bool keywordAnd() {
        if (i_ + 3 > s_.size()) return false;
        if (QStringView(s_).mid(i_, 3).compare(u"and", Qt::CaseInsensitive) != 0) return false;
        // "AND" is a word of its own, not the start of a longer name.
        if (i_ + 3 < s_.size() && isNameChar(s_.at(i_ + 3))) return false;
        i_ += 3;
        return true;
    }

    QString fieldName() {
        skipSpace();
        QString name;
        if (peek() == u'[') {
            ++i_;
            while (!atEnd() && peek() != u']') name.append(s_.at(i_++));
            if (atEnd()) fail(QStringLiteral("']' expected"));
            ++i_;
            name = name.trimmed();
        } else {
            while (!atEnd() && isNameChar(peek())) name.append(s_.at(i_++));
        }
        if (name.isEmpty()) fail(QStringLiteral("field name expected"));
        return name;
    }

    QString quoted() {
        skipSpace();
        if (peek() != u'\'') fail(QStringLiteral("quoted text expected"));
        ++i_;
        QString text;
        for (;;) {
            if (atEnd()) fail(QStringLiteral("closing quote expected"));
            const QChar c = s_.at(i_++);
            if (c == u'\'') {
                if (peek() == u'\'') {
                    text.append(u'\'');
                    ++i_;
                    continue;
                }
                return text;
            }
            text.append(c);
        }
    }

    FilterCondition condition() {
        FilterCondition c;
        c.field = fieldName();
        skipSpace();
        if (peek() != u'=') fail(QStringLiteral("'=' expected"));
        ++i_;
        c.text = quoted();
        return c;
    }

    const QString& s_;
    qsizetype i_ = 0;
};

}  // namespace

QList<FilterCondition> parseFilter(const QString& text) { return Parser(text).run(); }

}  // namespace quillon::dsimpl

namespace quillon {

QString filterQuoted(const QString& value) {
    QString out = value;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}  // namespace quillon
