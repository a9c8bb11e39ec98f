// The update dialog's address split into its four dotted parts.
#include "update/Address.h"

#include "comm/ParGenFile.h"
#include "state/UComon.h"

bool Split_IP_Address(const QString &IP, QString &ip1, QString &ip2, QString &ip3, QString &ip4) {
    QString s = Trim_Blanks(IP).toString();
    for (QString *part : {&ip1, &ip2, &ip3}) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'));
        if (dot < 0) return false;
        *part = Trim_Blanks(s.left(dot)).toString();
        s = Trim_Blanks(s.mid(dot + 1)).toString();
    }
    ip4 = s;
    for (const QString *part : {&ip1, &ip2, &ip3, &ip4}) {
        const int n = Text_To_Int(*part, 1000); // not a number: outside 0 to 255
        if (n < 0 || n > 255) return false;
    }
    return true;
}
