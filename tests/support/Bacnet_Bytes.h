// The bytes and addresses the BACnet tests write: frames as hex text, and the
// loopback addresses the crafted devices listen on.
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The bytes of `text`, hex digits with blanks between them for reading.
inline QByteArray Hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// 127.0.0.<last>, in host order.
inline quint32 Loopback(int last) {
    return 0x7F000000u | quint32(last);
}
