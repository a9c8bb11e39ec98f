// The window tests' stand-in for the web browser. Its own header, so that moc
// reads it once for all the window tests (the library they share carries it),
// not once in each.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the web browser while it exists: records the addresses the
// program asks the desktop to open over http and https.
class TUrl_Recorder : public QObject {
    Q_OBJECT
public:
    TUrl_Recorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
    }
    ~TUrl_Recorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> Urls;
public Q_SLOTS:
    void Open(const QUrl &url) { Urls.append(url); }
};
