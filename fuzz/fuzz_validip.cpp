// The address check of the update dialog: any text either splits into four
// numbers from 0 to 255 or is refused.
#include "FuzzCommon.h"
#include "comm/ParGenFile.h"
#include "update/Address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString ip[4];
    if (Split_IP_Address(text, ip[0], ip[1], ip[2], ip[3])) {
        for (const QString &part : ip) {
            const int n = Text_To_Int(part, -1);
            FUZZ_CHECK(n >= 0 && n <= 255);
        }
        // The four parts joined again are accepted again, to the same parts.
        QString again[4];
        FUZZ_CHECK(Split_IP_Address(ip[0] + u'.' + ip[1] + u'.' + ip[2] + u'.' + ip[3], again[0],
                                    again[1], again[2], again[3]));
        for (int i = 0; i < 4; ++i)
            FUZZ_CHECK(Text_To_Int(again[i], -1) == Text_To_Int(ip[i], -1));
    }
    return 0;
}
