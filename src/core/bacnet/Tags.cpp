// The encoding of BACnet tags: writing and reading them.
#include "bacnet/Tags.h"

#include <QtGlobal>

namespace Bacnet {

void Put_U16(QByteArray &b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

QByteArray Unsigned_Bytes(quint32 v) {
    QByteArray b;
    int n = v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : 1;
    for (int i = n - 1; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

void Put_Tag(QByteArray &b, quint8 tag, bool context, int length) {
    const quint8 cls = context ? 0x08 : 0x00;
    if (length <= 4) {
        b.append(char((tag << 4) | cls | length));
    } else if (length <= 253) {
        b.append(char((tag << 4) | cls | 5));
        b.append(char(length));
    } else {
        b.append(char((tag << 4) | cls | 5));
        b.append(char(254));
        Put_U16(b, quint16(length));
    }
}

void Put_Context_Unsigned(QByteArray &b, quint8 tag, quint32 v) {
    const QByteArray bytes = Unsigned_Bytes(v);
    Put_Tag(b, tag, true, int(bytes.size()));
    b += bytes;
}

void Put_App_Unsigned(QByteArray &b, quint8 tag, quint32 v) {
    const QByteArray bytes = Unsigned_Bytes(v);
    Put_Tag(b, tag, false, int(bytes.size()));
    b += bytes;
}

void Put_Object_Id(QByteArray &b, bool context, quint8 tag, quint32 type, quint32 instance) {
    Put_Tag(b, tag, context, 4);
    const quint32 v = (type << 22) | (instance & 0x3FFFFF);
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void Put_Opening(QByteArray &b, quint8 tag) {
    b.append(char((tag << 4) | 0x0E));
}

void Put_Closing(QByteArray &b, quint8 tag) {
    b.append(char((tag << 4) | 0x0F));
}

bool Read_Tag(TReader &r, TTag *tag) {
    const quint8 first = r.U8();
    tag->Number = first >> 4;
    tag->Context = first & 0x08;
    if (tag->Number == 0x0F) tag->Number = r.U8();
    const quint8 lvt = first & 0x07;
    tag->Opening = tag->Context && lvt == 6;
    tag->Closing = tag->Context && lvt == 7;
    if (!tag->Context && lvt >= 6) return false;
    if (lvt < 5) {
        tag->Length = lvt;
    } else if (lvt == 5) {
        const quint8 ext = r.U8();
        if (ext == 254)
            tag->Length = r.U16();
        else if (ext == 255)
            tag->Length = int(qMin<quint32>(r.U_N(4), 0x7FFFFFFF));
        else
            tag->Length = ext;
    } else {
        tag->Length = 0;
    }
    return r.Ok();
}

bool Read_Unsigned(TReader &r, quint8 number, bool context, quint32 *value) {
    TTag tag;
    if (!Read_Tag(r, &tag) || tag.Number != number || tag.Context != context || tag.Opening ||
        tag.Closing || tag.Length < 1 || tag.Length > 4)
        return false;
    *value = r.U_N(tag.Length);
    return r.Ok();
}

bool Read_Object_Id(TReader &r, quint8 number, bool context, quint32 *type, quint32 *instance) {
    TTag tag;
    if (!Read_Tag(r, &tag) || tag.Number != number || tag.Context != context || tag.Length != 4)
        return false;
    const quint32 v = r.U_N(4);
    *type = v >> 22;
    *instance = v & 0x3FFFFF;
    return r.Ok();
}

} // namespace Bacnet
