// How the gist of every kind of record writes a sha256 and seconds.
#include "history/Words.h"

QString Gist_Sha(const QJsonValue &sha) {
    const QString text = sha.toString();
    return text.isEmpty() ? QStringLiteral("(unknown)") : text.left(8) + QStringLiteral("...");
}

QString Gist_Seconds(double seconds) {
    return QStringLiteral("%1 s").arg(qRound64(seconds));
}
