#include "ScriptedServer.h"

#include <chrono>
#include <stdexcept>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

ScriptedServer::ScriptedServer(QByteArray greeting, Script script)
    : greeting_(std::move(greeting)), script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot open a port for the scripted server");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

QList<QByteArray> ScriptedServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void ScriptedServer::serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        talk(fd);
        ::close(fd);
    }
}

void ScriptedServer::talk(int fd) {
    auto send = [&](const QByteArray& bytes) {
        return bytes.isEmpty() || ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    };
    if (!send(greeting_)) return;
    QByteArray pending;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        pending.append(buffer, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 2);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_ << line;
            }
            for (const Chunk& chunk : script_(line)) {
                for (int waited = 0; waited < chunk.delayMs && !stop_; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stop_ || !send(chunk.bytes)) return;
                if (chunk.stopReading) {
                    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return;
                }
            }
            if (line.toUpper().startsWith("QUIT")) return;
        }
    }
}

ScriptedServer::Script ScriptedServer::pop3(Script rest) {
    return [rest](const QByteArray& line) -> QList<Chunk> {
        const QList<Chunk> scripted = rest(line);
        if (!scripted.isEmpty()) return scripted;
        const QByteArray command = line.split(' ').value(0).toUpper();
        if (command == "CAPA") return {{"+OK\r\nUSER\r\n.\r\n"}};
        if (command == "USER" || command == "PASS" || command == "NOOP") return {{"+OK\r\n"}};
        if (command == "QUIT") return {{"+OK bye\r\n"}};
        return {{"-ERR unknown command\r\n"}};
    };
}

QList<ScriptedServer::Chunk> ScriptedServer::dripped(qint64 total, int chunks, int delayMs) {
    QList<Chunk> out{{"+OK message follows\r\n"}};
    const QByteArray line = QByteArray(62, 'x') + "\r\n";
    const QByteArray piece = line.repeated(qsizetype(total / chunks / line.size()));
    for (int i = 0; i < chunks; ++i) out << Chunk{piece, delayMs};
    out << Chunk{".\r\n"};
    return out;
}

}  // namespace quillon::test
