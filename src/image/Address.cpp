/*
 * Cuts a dotted address into four trimmed texts and accepts it only when each converts to 0 to
 * 255.
 */
#include "image/Address.h"

#include "comm/ParGenFile.h"

namespace {

QString Trim(const QString &s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && s.at(last - 1).unicode() <= 0x20)
        --last;
    return s.mid(first, last - first);
}

} // namespace

bool Split_IP_Address(const QString &IP, QString &ip1, QString &ip2, QString &ip3, QString &ip4) {
    QString s = Trim(IP);
    for (QString *part : {&ip1, &ip2, &ip3}) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        // Parts already cut stay written on failure: "10.20" sets ip1 to "10" and leaves the other
        // three untouched.
        if (dot < 0) return false;
        *part = Trim(s.left(dot));
        s = Trim(s.mid(dot + 1));
    }
    // Further dots stay in the last part: "1.2.3.4.5" gives "4.5".
    ip4 = s;
    for (const QString *part : {&ip1, &ip2, &ip3, &ip4}) {
        const int n = Text_To_Int(*part, 1000); // not a number: outside 0 to 255
        if (n < 0 || n > 255) return false;
    }
    return true;
}
