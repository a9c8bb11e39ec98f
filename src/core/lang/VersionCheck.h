// The version service of the maker's web server: the exact request and the
// reading of its reply.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The version number in a text ("VER. 1.006" -> 1006), or -1.
int Conv_Version(const QString &Ver_str);

// True when the reply names a version newer than swVersion (the reply is taken
// as the body of a successful answer; empty = failure).
bool Reply_Names_Newer(const QString &reply, const QString &swVersion);

// The exact bytes of the request for software code swCode: the GET line
// (HTTP/1.0), "Host: <host>" (name-based virtual hosting needs it; give
// "name:port" for a port other than 80), Accept and User-Agent, nothing else.
QByteArray Version_Request(const QString &host, const QString &swCode);

struct TVersion_Endpoint {
    QString Host;           // name or address of the maker's server
    quint16 Port = 80;      // plain HTTP, default port
    int Timeout_Ms = 10000; // connecting and the whole reply
    int Max_Bytes = 65536;  // only this much of a reply is read
};
// Where Check_Version asks; the maker's server unless a test points it elsewhere.
TVersion_Endpoint &Version_Endpoint();

// Sends the request and returns the body of a 2xx reply; empty on any failure,
// error status or redirect. `pump` runs while waiting (repaint without input).
QString Fetch_Version_Reply(const TVersion_Endpoint &endpoint, const QString &swCode,
                            const std::function<void()> &pump = {});

// The update check as the options dialog's button and the main window's timer run
// it: asks Version_Endpoint() about swCode and tells whether the reply names a
// version newer than swVersion (false on any failure). `pump` runs while waiting.
bool Newer_Version_Available(const QString &swCode, const QString &swVersion,
                             const std::function<void()> &pump = {});
// True while a Newer_Version_Available waits for its reply (a pump may let a
// timer run, which must not start a second request inside the first).
bool Version_Check_Running();
