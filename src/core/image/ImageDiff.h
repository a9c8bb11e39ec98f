// Comparing configurations and device images as the device sees them: a
// settings file counts as the image built from it, so a ParGen.xml and the
// bank.bin built from it compare equal.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>

// How decode and diff show a field of the image: a number (or a list of them),
// a dotted address, or a name of one character per byte up to the first zero.
enum class TField_Form { Number, Address, Name };
// The form of the record field of that name.
TField_Form Image_Field_Form(const char *name);
// The text of an Address field (four bytes) or a Name field from its `length`
// bytes.
QString Image_Field_Text(TField_Form form, const uint8_t *bytes, int length);

// One input of a comparison, told apart by its content: a file of 2048 bytes
// whose checksum is right is an image; otherwise a well-formed XML file is a
// settings file, and any other file of 2048 bytes is an image with a wrong
// checksum.
struct TImage_Input {
    enum class Kind { Settings, Image };
    Kind Type = Kind::Image;
    QByteArray Image;        // 2048 bytes: the file itself, or the image built from it
    bool Checksum_Ok = true; // for an image file: the stored checksum is the byte sum
};

// Reads the file at path. False with *error when there is no such file, it
// cannot be read, or it is neither a settings file nor a device image.
bool Load_Image_Input(const QString &path, TImage_Input *input, QString *error);
// The same over the bytes of a file that was read already.
bool Image_Input_From_Bytes(const QByteArray &bytes, TImage_Input *input, QString *error);

// A part of the image that holds different bytes in the two images.
struct TImage_Difference {
    QString Field;          // record field; an array element as "Fixed_020[1]"; also
                            // "Reserved_356[k]" (its 32-bit words) and "Bin_Checksum"
    int Offset = 0;         // byte offset in the image
    int Length = 0;         // bytes
    QString Text_A, Text_B; // the values as decode shows them (Device_Name quoted)
    QJsonValue Json_A, Json_B;
};

// The differences between two 2048-byte images, in image order. Addresses and
// Device_Name are compared whole, every other array element by element.
QList<TImage_Difference> Diff_Images(const QByteArray &a, const QByteArray &b);
