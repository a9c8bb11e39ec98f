// The site's side lists: the reserved device instances (rk40913-tool site
// --reserved FILE) and the devices on the MS/TP trunks (--devices FILE).
#include "FuzzCommon.h"
#include "site/Site.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<quint32> instances;
    QString error;
    if (Parse_Reserved_Instances(bytes, &instances, &error)) {
        for (const quint32 i : instances)
            FUZZ_CHECK(i <= 4194302);
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    QList<TSite_Device> devices;
    error.clear();
    if (Parse_Site_Devices(bytes, &devices, &error)) {
        int line = 0;
        for (const TSite_Device &d : devices) {
            FUZZ_CHECK(d.Line > line); // one device a line, in the list's order
            line = d.Line;
            FUZZ_CHECK(d.Network >= 1 && d.Network <= 65534);
            FUZZ_CHECK(d.MAC >= 0 && d.MAC <= 254);
            FUZZ_CHECK(d.Instance <= 4194302);
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
