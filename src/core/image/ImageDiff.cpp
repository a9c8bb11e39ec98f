// The image's fields by name and offset, their texts, and the comparison of two
// images (a settings file counting as the image it builds) field by field.
#include "image/ImageDiff.h"

#include "base/FileIO.h"
#include "base/Ipv4.h"
#include "base/XmlTree.h"
#include "image/USaveBincc.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <type_traits>

namespace {

// One field of the image layout: Count elements of Size bytes from Offset.
struct TImage_Field {
    QString Name;
    // Bytes from the start of the image, summed from the field sizes and not taken from the
    // struct, whose padding the image does not have.
    int Offset;
    int Size;
    // Code that needs the field's length in bytes uses Size * max(Count, 1), so that the 0 of a
    // single number still counts as one element.
    int Count; // 0 for a single number, else the array length
    TField_Form Form;
};

// The layout, from the record's own field list: head, reserved block, tail and
// checksum.
const QList<TImage_Field> &Image_Fields() {
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<TImage_Field> fields = [] {
        QList<TImage_Field> list;
        int pos = 0;
        // Visit_Bin_Head and Visit_Bin_Tail call this for each field in image order. The name and
        // the type are used but not the value, which is why an empty record is enough.
        auto add = [&list, &pos](const char *name, const auto &field) {
            using T = std::remove_cvref_t<decltype(field)>;
            TImage_Field f{QString::fromLatin1(name), pos, 0, 0, Image_Field_Form(name)};
            // The type decides at compile time: a uint8_t[4] gives Size 1 and Count 4, a uint16_t
            // gives Size 2 and Count 0.
            if constexpr (std::is_array_v<T>) {
                f.Size = int(sizeof(std::remove_extent_t<T>));
                f.Count = int(std::extent_v<T>);
            } else {
                f.Size = int(sizeof(T));
            }
            pos += f.Size * std::max(f.Count, 1);
            list.append(f);
        };
        const TBin_Record record{};
        Visit_Bin_Head(record, add);
        // The reserved block belongs to neither visited list, so it is put in by hand, at the same
        // place where Build_Image writes its zeros. Moved or left out, it would shift the offset
        // of everything after it.
        list.append(
            {QStringLiteral("Reserved_356"), pos, 4, Bin_Reserved_Size / 4, TField_Form::Number});
        pos += Bin_Reserved_Size;
        Visit_Bin_Tail(record, add);
        list.append({QStringLiteral("Bin_Checksum"), pos, 4, 0, TField_Form::Number});
        return list;
    }();
    return fields;
}

// Least significant byte first, as TImage_Writer stores numbers: the bytes 192, 186 give 192 + 186
// * 256 = 47808. The cast to quint8 keeps bytes above 127 from turning negative. Size may be at
// most 4, the width of the result.
quint32 Le(const QByteArray &image, int offset, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(quint8(image.at(offset + i))) << (8 * i);
    return value;
}

// Lets Qt do the escaping: the text is written as a one-element array and the brackets are cut
// off, so a"b becomes ["a\"b"] and then "a\"b". The compact form adds no spaces that would have to
// go too.
QString Json_Quoted(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Works on a raw pointer without a bounds check: the caller must make sure that offset and length
// lie within the image.
QString Field_Text(TField_Form form, const QByteArray &image, int offset, int length) {
    return Image_Field_Text(form, reinterpret_cast<const uint8_t *>(image.constData()) + offset,
                            length);
}

QString Bytes_Text(const QByteArray &image, int offset, int length) {
    QStringList bytes;
    for (int i = 0; i < length; ++i)
        bytes << QString::number(quint8(image.at(offset + i)));
    return bytes.join(QLatin1Char(' '));
}

QJsonArray Bytes_Json(const QByteArray &image, int offset, int length) {
    QJsonArray bytes;
    for (int i = 0; i < length; ++i)
        bytes.append(int(quint8(image.at(offset + i))));
    return bytes;
}

} // namespace

// The names must match those of the record's field list exactly, case included. A name not listed
// here is taken as a Number, so a renamed address field would be shown as single octets without
// any error.
TField_Form Image_Field_Form(const char *name) {
    if (qstrcmp(name, "IP_Address") == 0 || qstrcmp(name, "IP_Mask") == 0 ||
        qstrcmp(name, "IP_Gateway") == 0)
        return TField_Form::Address;
    if (qstrcmp(name, "Device_Name") == 0) return TField_Form::Name;
    return TField_Form::Number;
}

// Whatever is not a Name is handled as an address, so a Number form must not be passed.
QString Image_Field_Text(TField_Form form, const uint8_t *bytes, int length) {
    if (form == TField_Form::Name) return Device_Name_Text(bytes, length);
    Q_ASSERT(length == 4); // the addresses are the record's four-octet fields
    return Dotted_Address(Ipv4_Value(bytes));
}

// Reads the bytes and leaves telling them apart to Image_Input_From_Bytes, so a file and bytes
// read earlier are judged by the same rules.
bool Load_Image_Input(const QString &path, TImage_Input *input, QString *error) {
    TRead_Options streams;
    streams.Streams = true;
    QByteArray bytes;
    QString why;
    File_Fault fault = File_Fault::None;
    if (!Read_File_Bounded(path, Xml_Max_File_Size, &bytes, &why, streams, nullptr, &fault)) {
        // A file over the limit gets the wording Image_Input_From_Bytes uses for too many bytes;
        // other read errors keep their own text.
        if (fault == File_Fault::Too_Large)
            why = QStringLiteral("neither a settings file nor a device image (more than %1 bytes)")
                      .arg(Xml_Max_File_Size);
        if (error) *error = why;
        return false;
    }
    return Image_Input_From_Bytes(bytes, input, error);
}

bool Image_Input_From_Bytes(const QByteArray &bytes, TImage_Input *input, QString *error) {
    auto fail = [error](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // A settings file is a few hundred bytes: more than the XML reader's limit is
    // neither kind.
    if (bytes.size() > Xml_Max_File_Size)
        return fail(QStringLiteral("neither a settings file nor a device image (more than %1 "
                                   "bytes)")
                        .arg(Xml_Max_File_Size));

    // Collected here and handed over at the end, so *input is unchanged on failure. Its initial
    // values, Kind::Image with a right checksum, already describe the first case below.
    TImage_Input result;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // Tested before the checksum, which reads up to the last byte of a full image and would run
    // past the end of shorter data.
    const bool imageSize = bytes.size() == Bin_Image_Size;
    // A text file cannot pass for an image: a checksum of at most 2044 x 255
    // needs a zero byte at offset 2047, which no XML text holds.
    if (imageSize && Bin_Checksum(data, Bin_Checksum_Offset) == Stored_Checksum(data)) {
        result.Image = bytes;
    } else {
        ParGen_Values values;
        QString xmlError;
        if (Read_ParGen_Bytes(bytes, &values, &xmlError)) {
            // The image Step 3 builds from this file.
            result.Type = TImage_Input::Kind::Settings;
            // A fresh record with the same two steps as Image_From_ParGen_Bytes, so both give the
            // same image for the same file.
            TBin_Record record;
            Init_Record(record);
            Load_Record_Values(record, values);
            result.Image = Record_Image(record);
        } else if (imageSize) {
            // The right size but a wrong checksum, and no readable XML: accepted with the flag
            // cleared, so that a damaged image can still be compared.
            result.Image = bytes;
            result.Checksum_Ok = false;
        } else {
            return fail(QStringLiteral("neither a settings file (%1) nor a device image (%2 bytes "
                                       "instead of %3)")
                            .arg(xmlError)
                            .arg(bytes.size())
                            .arg(Bin_Image_Size));
        }
    }
    if (input) *input = result;
    return true;
}

// An input of another size gives an empty list too. The caller must have made sure of both sizes
// before taking an empty list to mean equal.
QList<TImage_Difference> Diff_Images(const QByteArray &a, const QByteArray &b) {
    QList<TImage_Difference> differences;
    if (a.size() != Bin_Image_Size || b.size() != Bin_Image_Size) return differences;
    auto differ = [&a, &b](int offset, int length) {
        return a.mid(offset, length) != b.mid(offset, length);
    };
    for (const TImage_Field &f : Image_Fields()) {
        const int length = f.Size * std::max(f.Count, 1);
        if (!differ(f.Offset, length)) continue;
        TImage_Difference d;
        d.Offset = f.Offset;
        d.Field = f.Name;
        // The address and name cases add their entry and continue with the next field; a number
        // leaves the switch for the code below it.
        switch (f.Form) {
        case TField_Form::Address: {
            d.Length = length;
            d.Text_A = Field_Text(f.Form, a, f.Offset, length);
            d.Text_B = Field_Text(f.Form, b, f.Offset, length);
            d.Json_A = d.Text_A;
            d.Json_B = d.Text_B;
            differences.append(d);
            continue;
        }
        case TField_Form::Name: {
            d.Length = length;
            // The text ends at the first zero byte, so two names can read the same although the
            // field's bytes differ.
            const QString nameA = Field_Text(f.Form, a, f.Offset, length);
            const QString nameB = Field_Text(f.Form, b, f.Offset, length);
            if (nameA != nameB) {
                d.Text_A = Json_Quoted(nameA);
                d.Text_B = Json_Quoted(nameB);
                d.Json_A = nameA;
                d.Json_B = nameB;
            } else {
                // Same text, different bytes after its end: show the bytes.
                d.Text_A = Bytes_Text(a, f.Offset, length);
                d.Text_B = Bytes_Text(b, f.Offset, length);
                d.Json_A = Bytes_Json(a, f.Offset, length);
                d.Json_B = Bytes_Json(b, f.Offset, length);
            }
            differences.append(d);
            continue;
        }
        case TField_Form::Number:
            break;
        }
        if (f.Count == 0) {
            d.Length = f.Size;
            const quint32 va = Le(a, f.Offset, f.Size);
            const quint32 vb = Le(b, f.Offset, f.Size);
            d.Text_A = QString::number(va);
            d.Text_B = QString::number(vb);
            // A qint64 holds the whole 32-bit range; as an int, values above 2147483647 would turn
            // negative.
            d.Json_A = qint64(va);
            d.Json_B = qint64(vb);
            differences.append(d);
            continue;
        }
        // Each differing element gets an entry of its own. With elements of 4 bytes, a change in
        // element 2 is reported as "[2]" at the field's offset plus 8.
        for (int i = 0; i < f.Count; ++i) {
            const int offset = f.Offset + i * f.Size;
            if (!differ(offset, f.Size)) continue;
            TImage_Difference e;
            e.Field = QStringLiteral("%1[%2]").arg(f.Name).arg(i);
            e.Offset = offset;
            e.Length = f.Size;
            const quint32 va = Le(a, offset, f.Size);
            const quint32 vb = Le(b, offset, f.Size);
            e.Text_A = QString::number(va);
            e.Text_B = QString::number(vb);
            e.Json_A = qint64(va);
            e.Json_B = qint64(vb);
            differences.append(e);
        }
    }
    return differences;
}
