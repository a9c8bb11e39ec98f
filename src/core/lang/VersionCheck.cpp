// The version service: request bytes, a bounded plain HTTP/1.0 exchange on a
// socket of the system's own (no network library is loaded for it) and the
// reading of the version number in its reply.
#include "lang/VersionCheck.h"
#include "state/UComon.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A decimal whole number: an optional sign and ASCII digits, nothing else.
bool Whole_Number(const QString &text, int *value) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Empty text and a lone sign hold no digits and are refused; on every refusal *value is left
    // untouched.
    if (i == text.size()) return false;
    int number = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + (c - u'0'); // at most four characters: no overflow
    }
    *value = negative ? -number : number;
    return true;
}

// Header values may not break the request apart.
QByteArray Header_Safe(const QString &text) {
    QByteArray out;
    // Characters outside 0x21 to 0x7E are dropped, not replaced, so a CR or LF in the text cannot
    // start a new header line.
    for (const QChar c : text)
        if (c.unicode() > 0x20 && c.unicode() < 0x7F) out += char(c.unicode());
    return out;
}

} // namespace

// Reads the text after the first blank, or the whole text without one, as digit, separator, three
// digits: "VER. 1.234" gives part "1.234", digits "1234" and the result 1234. The separator is not
// checked and anything past the fifth character is ignored. -1 stands for unreadable.
int Conv_Version(const QString &Ver_str) {
    const qsizetype blank = Ver_str.indexOf(u' ');
    const QString part = Trim_Blanks(blank < 0 ? Ver_str : Ver_str.mid(blank + 1)).toString();
    if (part.size() < 5) return -1;
    const QString digits = QString(part.at(0)) + part.at(2) + part.at(3) + part.at(4);
    int value = -1;
    return Whole_Number(digits, &value) ? value : -1;
}

// Compares the two versions as whole numbers, so 1235 against 1234 is newer and equal numbers are
// not. An unreadable version on either side counts as no update.
bool Reply_Names_Newer(const QString &reply, const QString &swVersion) {
    const QString upper = Trim_Blanks(reply.toUpper()).toString();
    if (upper.isEmpty() || upper == QLatin1String("VER. 0.000")) return false;
    const int a = Conv_Version(swVersion);
    const int b = Conv_Version(Trim_Blanks(reply).toString());
    return a != -1 && b != -1 && b > a;
}

// The software code is percent-encoded into the query and the host is filtered. Asking with
// HTTP/1.0 suits the reader in Fetch_Version_Reply, which finds the end of the body by
// Content-Length or by the server closing, and does not decode chunks.
QByteArray Version_Request(const QString &host, const QString &swCode) {
    QByteArray request = "GET /home/download/GetversionSW.asp?nomesw=";
    request += QUrl::toPercentEncoding(swCode);
    request += " HTTP/1.0\r\n";
    request += "Host: " + Header_Safe(host) + "\r\n";
    request += "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";
    request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    request += "\r\n";
    return request;
}

// Hands out a reference to the one shared endpoint, created on first use; a change made through it
// applies to later checks.
TVersion_Endpoint &Version_Endpoint() {
    static TVersion_Endpoint endpoint{Maker_Server};
    return endpoint;
}

namespace {

constexpr int Slice_Ms = 50; // longest stretch between two calls of pump

// The storage is large enough for IPv4 and IPv6 alike; len is the size actually used, which
// connect needs.
struct TAddress {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

// The name lookup runs in a thread of its own, so a slow resolver cannot hold the
// caller past its time limit; a lookup given up on finishes there unseen.
struct TLookup {
    // Guards done and addresses, which the lookup thread writes and the waiting caller reads.
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::vector<TAddress> addresses;
};

// What getaddrinfo gives for `host` and `port` with `flags`: stream sockets of
// either family; empty when it gives nothing.
std::vector<TAddress> Address_Info(const QByteArray &host, quint16 port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo *list = nullptr;
    std::vector<TAddress> found;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &list) != 0)
        return found;
    for (addrinfo *i = list; i; i = i->ai_next) {
        TAddress a;
        std::memcpy(&a.addr, i->ai_addr, i->ai_addrlen);
        a.len = i->ai_addrlen;
        found.push_back(a);
    }
    ::freeaddrinfo(list);
    return found;
}

std::vector<TAddress> Resolve(const QString &host, quint16 port,
                              const std::function<qint64()> &left,
                              const std::function<void()> &idle) {
    bool ascii = true;
    for (const QChar c : host)
        ascii = ascii && c.unicode() > 0x20 && c.unicode() < 0x7F;
    if (ascii) {
        // A number (IPv4 in any of its forms, IPv6 with or without a scope)
        // needs no lookup.
        std::vector<TAddress> numeric =
            Address_Info(host.toLatin1(), port, AI_NUMERICHOST | AI_NUMERICSERV);
        if (!numeric.empty()) return numeric;
    }
    QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) return {};
    auto lookup = std::make_shared<TLookup>();
    std::thread([lookup, name, port] {
        std::vector<TAddress> found = Address_Info(name, port, AI_ADDRCONFIG);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->addresses = std::move(found);
        lookup->done = true;
        lookup->done_cv.notify_all();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lookup->mutex);
            lookup->done_cv.wait_for(
                lock, std::chrono::milliseconds(std::clamp<qint64>(left(), 0, Slice_Ms)),
                [&] { return lookup->done; });
            if (lookup->done) return lookup->addresses;
        }
        if (left() <= 0) return {};
        idle();
    }
}

// A connected stream socket to the first address that accepts, or -1.
int Connect_Any(const std::vector<TAddress> &addresses, const std::function<qint64()> &left,
                const std::function<void()> &idle) {
    for (const TAddress &a : addresses) {
        // Non-blocking, so connect returns at once and the wait can be cut into slices that keep
        // the pump running.
        const int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&a.addr), a.len) == 0) return fd;
        if (errno != EINPROGRESS) {
            ::close(fd);
            continue;
        }
        for (;;) {
            const qint64 remaining = left();
            // The time limit is shared by the addresses: once it is spent the whole attempt ends,
            // without trying the next one.
            if (remaining <= 0) {
                ::close(fd);
                return -1;
            }
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, int(qMin<qint64>(remaining, Slice_Ms)));
            // Writable means the attempt has finished, well or badly; SO_ERROR below tells which.
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) break;
            idle();
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) return fd;
        ::close(fd);
    }
    return -1;
}

// The -1 values mean not known: no complete head yet, or no usable Content-Length.
struct THead {
    int status = 0;
    qsizetype bodyStart = -1;
    qint64 contentLength = -1;
    bool utf8 = false;
};

// Status line and headers, once they are complete in data.
bool Parse_Head(const QByteArray &data, THead *head) {
    // For "HTTP/1.0 200 OK\r\n\r\n" end is 15 and bodyStart 19.
    qsizetype end = data.indexOf("\r\n\r\n");
    qsizetype bodyStart = end + 4;
    const qsizetype bare = data.indexOf("\n\n");
    // Bare line feeds are accepted too. The earlier of the two blank lines wins, so one inside the
    // body is not taken for the end of the head.
    if (bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        bodyStart = bare + 2;
    }
    if (end < 0) return false;
    const QList<QByteArray> lines = data.left(end).split('\n');
    static const QRegularExpression statusLine(
        QStringLiteral("^HTTP/\\d+\\.\\d+ (\\d{3})(?: .*)?$"));
    const auto match = statusLine.match(QString::fromLatin1(lines.front().trimmed()));
    if (!match.hasMatch()) return false;
    head->status = match.captured(1).toInt();
    head->bodyStart = bodyStart;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A negative or unreadable length is ignored, leaving the end of the body to the
            // closing of the connection.
            if (ok && length >= 0) head->contentLength = length;
        } else if (name == "content-type") {
            head->utf8 = value.toLower().contains("charset=utf-8");
        }
    }
    return true;
}

} // namespace

QString Fetch_Version_Reply(const TVersion_Endpoint &endpoint, const QString &swCode,
                            const std::function<void()> &pump) {
    QElapsedTimer clock;
    clock.start();
    const std::function<qint64()> left = [&] { return endpoint.Timeout_Ms - clock.elapsed(); };
    const std::function<void()> idle = [&] {
        if (pump) pump();
    };
    if (endpoint.Host.isEmpty() || endpoint.Max_Bytes <= 0) return {};

    const int fd = Connect_Any(Resolve(endpoint.Host, endpoint.Port, left, idle), left, idle);
    if (fd < 0) return {};
    QString hostHeader = endpoint.Host.contains(u':')
                             ? u'[' + endpoint.Host + u']'
                             : QString::fromLatin1(QUrl::toAce(endpoint.Host));
    if (hostHeader.isEmpty()) hostHeader = endpoint.Host;
    if (endpoint.Port != 80) hostHeader += u':' + QString::number(endpoint.Port);
    const QByteArray request = Version_Request(hostHeader, swCode);
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        ::poll(&p, 1, int(std::clamp<qint64>(left(), 1, Slice_Ms)));
    };
    qsizetype sent = 0;
    while (sent < request.size()) {
        if (left() <= 0) {
            ::close(fd);
            return {};
        }
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitFor(POLLOUT);
            idle();
        } else {
            ::close(fd); // the connection is gone
            return {};
        }
    }

    QByteArray data;
    THead head;
    bool haveHead = false;
    bool full = false;
    bool ended = false;
    bool closed = false; // the server closed the connection, or it broke
    for (;;) {
        // What has arrived, without waiting.
        while (!closed && data.size() < endpoint.Max_Bytes) {
            char buffer[4096];
            const ssize_t n = ::recv(
                fd, buffer,
                size_t(std::min<qint64>(qint64(sizeof buffer), endpoint.Max_Bytes - data.size())),
                0);
            if (n > 0)
                data.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            else
                closed = true;
        }
        if (!haveHead) haveHead = Parse_Head(data, &head);
        if (data.size() >= endpoint.Max_Bytes) {
            full = true;
            break;
        }
        if (haveHead && head.contentLength >= 0 &&
            data.size() - head.bodyStart >= head.contentLength)
            break;
        if (closed) {
            ended = true;
            break;
        }
        if (left() <= 0) {
            ::close(fd);
            return {};
        }
        idle();
        waitFor(POLLIN);
    }
    ::close(fd);

    if (!haveHead || head.status < 200 || head.status > 299) return {};
    QByteArray body = data.mid(head.bodyStart);
    if (head.contentLength >= 0) {
        if (body.size() > head.contentLength)
            body.truncate(head.contentLength);
        else if (body.size() < head.contentLength && ended && !full)
            return {}; // cut short
    }
    return head.utf8 ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

namespace {
bool Checking = false;
}

bool Newer_Version_Available(const QString &swCode, const QString &swVersion,
                             const std::function<void()> &pump) {
    // Before takes the old value ahead of the constructor body setting the flag. Restoring it,
    // instead of clearing, keeps the flag true for an outer check when the pump starts a nested
    // one; the destructor does this on every way out.
    struct Running_Flag {
        bool Before = Checking;
        Running_Flag() { Checking = true; }
        ~Running_Flag() { Checking = Before; }
    } running;
    return Reply_Names_Newer(Fetch_Version_Reply(Version_Endpoint(), swCode, pump), swVersion);
}

// Lets code run from the pump find out that a check is still under way further up the call stack.
bool Version_Check_Running() {
    return Checking;
}
