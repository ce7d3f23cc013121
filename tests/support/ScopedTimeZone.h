#pragma once
// For tests only: the process's local time zone set to a POSIX TZ text ("<+10>-10" is UTC+10,
// "<-08>8" UTC-8) for the object's life.
#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace quillon::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};

}  // namespace quillon::test
