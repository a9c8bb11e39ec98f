// The encoding of BACnet tags (application and context tags, opening and
// closing tags) and the cursor that reads them without going past a buffer's end.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace Bacnet {

// Application tag numbers.
inline constexpr quint8 Tag_Null = 0, Tag_Boolean = 1, Tag_Unsigned = 2, Tag_Signed = 3,
                        Tag_Real = 4, Tag_Double = 5, Tag_Octet_String = 6, Tag_Char_String = 7,
                        Tag_Enumerated = 9, Tag_Object_Id = 12;

// A cursor over a buffer that refuses to read past its end: once a read fails,
// every later read gives 0 and Ok() stays false.
class TReader {
public:
    explicit TReader(const QByteArray &data, int start = 0) : Data(data), Pos(start) {}
    bool Ok() const { return Good; }
    int Left() const { return Good ? int(Data.size()) - Pos : 0; }
    bool At_End() const { return Left() == 0; }
    int Position() const { return Pos; }
    quint8 U8() {
        if (Left() < 1) return Fail(), 0;
        return quint8(Data.at(Pos++));
    }
    quint16 U16() {
        const quint8 hi = U8();
        return quint16((hi << 8) | U8());
    }
    // A big-endian number of n (1 to 4) octets.
    quint32 U_N(int n) {
        if (n < 1 || n > 4 || Left() < n) return Fail(), 0;
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(Data.at(Pos++));
        return v;
    }
    QByteArray Bytes(int n) {
        if (n < 0 || Left() < n) return Fail(), QByteArray();
        const QByteArray b = Data.mid(Pos, n);
        Pos += n;
        return b;
    }
    void Skip(int n) { Bytes(n); }
    quint8 Peek() const { return Left() >= 1 ? quint8(Data.at(Pos)) : 0; }
    void Fail() { Good = false; }

private:
    const QByteArray &Data;
    int Pos;
    bool Good = true;
};

// One tag as read.
struct TTag {
    quint8 Number = 0;
    bool Context = false;
    bool Opening = false, Closing = false;
    int Length = 0; // of the content; for an application boolean the value itself
};

// ---- Writing

void Put_U16(QByteArray &b, quint16 v);
// An unsigned value in the fewest octets (1 to 4), big-endian.
QByteArray Unsigned_Bytes(quint32 v);
void Put_Tag(QByteArray &b, quint8 tag, bool context, int length);
void Put_Context_Unsigned(QByteArray &b, quint8 tag, quint32 v);
void Put_App_Unsigned(QByteArray &b, quint8 tag, quint32 v);
void Put_Object_Id(QByteArray &b, bool context, quint8 tag, quint32 type, quint32 instance);
// Context tag `tag`'s opening (0x?E) and closing (0x?F) octets.
void Put_Opening(QByteArray &b, quint8 tag);
void Put_Closing(QByteArray &b, quint8 tag);

// ---- Reading

// False when the tag is malformed or cut short.
bool Read_Tag(TReader &r, TTag *tag);
// An unsigned or enumerated value of 1 to 4 octets with the tag expected.
bool Read_Unsigned(TReader &r, quint8 number, bool context, quint32 *value);
bool Read_Object_Id(TReader &r, quint8 number, bool context, quint32 *type, quint32 *instance);

} // namespace Bacnet
