// The update check's reply handling: the raw bytes of an HTTP answer go through
// the real exchange with a loopback server (status line, headers, length, body
// decoding), and the body through the version reading of Check_Version.
#include "FuzzCommon.h"
#include "state/UComon.h"
#include "lang/VersionCheck.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers each connection with the current reply bytes, then closes it.
class TReply_Server {
public:
    TReply_Server() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
            ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            abort();
        port_ = ntohs(a.sin_port);
        std::thread([this] { Run(); }).detach();
    }
    quint16 Port() const { return port_; }
    void Set_Reply(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }

private:
    void Run() {
        for (;;) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            timeval t{2, 0}; // never wait long for a client that stopped reading
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            size_t done = 0;
            while (done < reply.size()) {
                const ssize_t n =
                    ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += size_t(n);
            }
            ::shutdown(fd, SHUT_WR);
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    quint16 port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

TReply_Server *Server = nullptr;

void Check_Text(const QString &text) {
    const int v = Conv_Version(text);
    FUZZ_CHECK(v >= -999 && v <= 9999); // four characters, a sign at most in the first
    (void)Reply_Names_Newer(text, SW_Version);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    Server = new TReply_Server;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The reply text as the check sees it, in both decodings a reply may get.
    Check_Text(QString::fromLatin1(bytes));
    Check_Text(QString::fromUtf8(bytes));

    // The same bytes as the whole answer of the version service.
    Server->Set_Reply(bytes.toStdString());
    TVersion_Endpoint endpoint;
    endpoint.Host = QStringLiteral("127.0.0.1");
    endpoint.Port = Server->Port();
    endpoint.Timeout_Ms = 5000;
    const QString body = Fetch_Version_Reply(endpoint, QStringLiteral("RK40913"));
    FUZZ_CHECK(body.size() <= endpoint.Max_Bytes);
    if (!body.isEmpty()) FUZZ_CHECK(bytes.contains("HTTP/")); // only a status line gives a body
    Check_Text(body);
    return 0;
}
