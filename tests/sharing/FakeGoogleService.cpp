// A stand-alone fake Google sign-in service on 127.0.0.1, for trying the program's Google windows by
// hand or for screenshots: prints its address, answers authorisation, token, token-info and revoke
// requests for client "client-123" / secret "s3cr+t/=", and quits after the given number of seconds
// (default 300).
#include "support/FakeCloudServices.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    quillon::FakeHttpServer server;
    quillon::FakeOAuth2Provider google(server, quillon::FakeOAuth2Provider::Family::Google, "client-123", "s3cr+t/=");
    std::printf("%s\n", server.baseUrl().toString().toUtf8().constData());
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
