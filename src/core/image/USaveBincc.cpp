// The device configuration record, its image bank.bin and the image's file.
#include "image/USaveBincc.h"

#include "base/FileIO.h"
#include "comm/Mstp.h"
#include "comm/ParGenFile.h"
#include "state/UComon.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <type_traits>

// Turns settings into the device image and back. A record starts with Init_Record's defaults,
// takes the settings in Load_Record_Values and is written out by Build_Image, which ends with a
// checksum over all bytes before it. Writer and reader walk the same field lists, so both
// directions share one layout. The Image_From_ParGen functions do this on local records, while
// Create_Bin works on the shared Bin_Record, Bin_Buffer and Bin_Length, from which Save_Bin then
// writes bank.bin. Save_Bin refuses to write until an image has been built there.
TBin_Record Bin_Record;
// Larger than an image: just the first Bin_Length bytes belong to it.
uint8_t Bin_Buffer[8192];
// 0 until Build_Bin_Buffer has run, which is how Save_Bin recognises that there is nothing to
// write.
int32_t Bin_Length = 0;

static_assert(sizeof(Bin_Buffer) >= Bin_Image_Size);

namespace {

// Writes fields least significant byte first, arrays element by element.
struct TImage_Writer {
    // Not owned, and not bounds-checked: it must have room for all that is put.
    uint8_t *Out;
    int Pos = 0;

    template <class T>
    requires std::is_unsigned_v<T>
    void Put(T value) {
        // Shifting makes the result independent of the PC's byte order: 47808 is 0xBAC0 and is
        // written as 0xC0, 0xBA.
        for (size_t i = 0; i < sizeof(T); ++i)
            Out[Pos++] = uint8_t(value >> (8 * i));
    }
    template <class T, size_t N> void Put(const T (&values)[N]) {
        for (const T &v : values)
            Put(v);
    }
    // The form in which the Visit functions hand over a field. The name is ignored, since the
    // order of the calls alone decides the position.
    template <class T> void operator()(const char *, const T &field) { Put(field); }
};

// The inverse of TImage_Writer.
struct TImage_Reader {
    const uint8_t *In;
    int Pos = 0;

    template <class T>
    requires std::is_unsigned_v<T>
    void Get(T &value) {
        // Cleared first because the bytes are OR-ed in; old bits would otherwise remain.
        value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value = T(value | T(T(In[Pos++]) << (8 * i)));
    }
    template <class T, size_t N> void Get(T (&values)[N]) {
        for (T &v : values)
            Get(v);
    }
    template <class T> void operator()(const char *, T &field) { Get(field); }
};

QString Gateway_Off_Text() {
    return QStringLiteral("0");
}
QString Device_Name_Fallback() {
    return QStringLiteral("devicename1");
}

// The system's description of an error number.
QString System_Text(std::errc code) {
    return QString::fromStdString(std::make_error_code(code).message());
}

// Goes through UTF-16, so names outside ASCII do not depend on the system's code page for narrow
// strings.
std::filesystem::path Fs_Path(const QString &path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

// A position outside the list, negative ones included, gives the first rate and no error.
uint32_t Baud_Rates(int position) {
    if (position < 0 || position >= int(Mstp_Baud_Rates.size())) return Mstp_Baud_Rates.front();
    return Mstp_Baud_Rates[size_t(position)];
}

// Over the 2044 bytes before the stored checksum the sum is at most 2044 * 255 = 521220, far from
// overflowing.
uint32_t Bin_Checksum(const uint8_t *data, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

// The image must have its full size, which the callers test first; nothing is checked here.
uint32_t Stored_Checksum(const uint8_t *image) {
    TImage_Reader reader{image, Bin_Checksum_Offset};
    uint32_t stored = 0;
    reader.Get(stored);
    return stored;
}

void Init_Record(TBin_Record &r) {
    // Clears the whole record, so that fields not set below and the end of the device name are
    // zero. Load_Record_Values relies on this.
    std::memset(&r, 0, sizeof r);
    r.Fixed_000 = 1000000;
    r.MSTP_Baud = 9600;
    r.Fixed_016 = 8;
    const uint8_t address[4] = {192, 168, 0, 10};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(r.IP_Address, address, 4);
    std::memcpy(r.IP_Mask, mask, 4);
    // Four times 255 stands for no gateway, here and in Load_Record_Values.
    std::memset(r.IP_Gateway, 255, 4);
    r.Fixed_052 = 10000;
    r.Fixed_054 = 10001;
    // Remains in the image when there is no settings file. Once settings are loaded, an absent
    // port becomes 47808 instead.
    r.IP_Port = 10001;
    r.Fixed_060 = 9600;
    r.Fixed_064 = 8;
}

// Expects a record fresh from Init_Record. If the settings cannot be read, nothing but Fixed_096
// has been changed.
bool Load_Record(TBin_Record &r, const QString &parGenPath, QString *error) {
    // Set first, so that it holds with or without a settings file.
    const uint8_t fixed096[4] = {4, 32, 0, 0};
    std::memcpy(r.Fixed_096, fixed096, 4);

    ParGen_Values values;
    QString readError;
    switch (Read_ParGen(parGenPath, &values, &readError)) {
    // No settings file is no error: the record keeps Init_Record's values and an image can be
    // built from them.
    case ParGen_Read_Status::No_File:
        return true;
    case ParGen_Read_Status::Error:
        if (error) *error = readError;
        return false;
    case ParGen_Read_Status::Read:
        break;
    }
    Load_Record_Values(r, values);
    return true;
}

// Gives the name as the device will hold it. Characters above 0xFF lose their high byte, so U+0141
// becomes 0x41, the letter A.
QString Device_Name_Held(const QString &name) {
    QString held = name.left(15);
    for (QChar &c : held)
        c = QChar(char16_t(c.unicode() & 0xFF));
    return held;
}

// Stops at the first zero or after length bytes, so a field filled to its end is not overrun. Each
// byte becomes the character of the same number.
QString Device_Name_Text(const uint8_t *bytes, int length) {
    QString name;
    for (int i = 0; i < length && bytes[i] != 0; ++i)
        name += QChar(char16_t(bytes[i]));
    return name;
}

QString Record_Device_Name(const TBin_Record &record) {
    return Device_Name_Text(record.Device_Name, int(sizeof record.Device_Name));
}

void Load_Record_Values(TBin_Record &r, const ParGen_Values &values) {
    const uint8_t fixed096[4] = {4, 32, 0, 0};
    // Repeated from Load_Record because other callers come here directly.
    std::memcpy(r.Fixed_096, fixed096, 4);

    // Each key falls back on its own number when it is absent or spells none;
    // the field takes the number's low 8, 16 or 32 bits. Ranges are the
    // settings dialog's business, not tested here.
    auto number = [&values](int key, int fallback) {
        return values[key] ? Text_To_Int(*values[key], fallback) : fallback;
    };

    // The cast keeps the low 8 bits: a setting of 300 becomes 300 - 256 = 44.
    r.IP_Address[0] = uint8_t(number(PG_IP1, 192));
    r.IP_Address[1] = uint8_t(number(PG_IP2, 168));
    r.IP_Address[2] = uint8_t(number(PG_IP3, 0));
    r.IP_Address[3] = uint8_t(number(PG_IP4, 10));
    r.IP_Mask[0] = uint8_t(number(PG_SM1, 255));
    r.IP_Mask[1] = uint8_t(number(PG_SM2, 255));
    r.IP_Mask[2] = uint8_t(number(PG_SM3, 255));
    r.IP_Mask[3] = uint8_t(number(PG_SM4, 0));
    // The gateway is filled in first and then overwritten with 255s when it is off, so the order
    // matters. Just the exact text "0" or an absent flag turns it off; a flag text such as "00"
    // leaves it on.
    r.IP_Gateway[0] = uint8_t(number(PG_GAT1, 192));
    r.IP_Gateway[1] = uint8_t(number(PG_GAT2, 168));
    r.IP_Gateway[2] = uint8_t(number(PG_GAT3, 0));
    r.IP_Gateway[3] = uint8_t(number(PG_GAT4, 1));
    // No gateway: exactly "0", or no readable flag at all.
    if (!values[PG_EN_GAT] || *values[PG_EN_GAT] == Gateway_Off_Text())
        std::memset(r.IP_Gateway, 255, 4);
    r.IP_Port = uint16_t(number(PG_Port, 47808));
    // Replaces the 10001 of Init_Record, so an image from settings holds 0 here and one without a
    // settings file holds 10001.
    r.Fixed_054 = 0;

    // At most 15 characters, one byte each; the rest of the field keeps the zeros
    // of Init_Record.
    const QString name = Device_Name_Held(values[PG_Device_Name].value_or(Device_Name_Fallback()));
    // No end mark is written: on a record already holding a longer name, the rest of that name
    // would remain.
    for (int i = 0; i < name.size(); ++i)
        r.Device_Name[i] = uint8_t(name.at(i).unicode());

    r.Device_Instance = uint32_t(number(PG_Dev_Instance, 0));
    r.IP_Network = uint16_t(number(PG_IP_Network, 1));
    // The setting is a position in the list of rates, and the record takes the rate itself.
    // Parity, by contrast, is stored as its position.
    r.MSTP_Baud = Baud_Rates(number(PG_MSTP_Baud, 0));
    r.MSTP_Parity = uint16_t(number(PG_MSTP_Par, 0));
    r.MSTP_MAC = uint8_t(number(PG_MSTP_MAC, 1));
    r.MSTP_Max_Master = uint8_t(number(PG_MSTP_Max_Master, 1));
    r.MSTP_Max_Info_Frames = uint8_t(number(PG_MSTP_Max_Info_Frames, 1));
    r.MSTP_Network = uint16_t(number(PG_MSTP_Network, 1));
}

void Build_Image(const TBin_Record &r, uint8_t *out) {
    TImage_Writer writer{out};
    Visit_Bin_Head(r, writer);
    // The buffer may still hold an earlier image or other data, so the reserved bytes are zeroed
    // explicitly; the checksum counts them too.
    std::memset(out + writer.Pos, 0, Bin_Reserved_Size);
    writer.Pos += Bin_Reserved_Size;
    Visit_Bin_Tail(r, writer);
    // The sum is computed before Put writes anything, so it covers all bytes up to writer.Pos and
    // not itself.
    writer.Put(Bin_Checksum(out, writer.Pos));
}

QByteArray Record_Image(const TBin_Record &record) {
    QByteArray image(Bin_Image_Size, '\0');
    Build_Image(record, reinterpret_cast<uint8_t *>(image.data()));
    return image;
}

// Checks neither size nor checksum, which the caller must do. The reserved block is skipped, so
// building an image from this record again gives zeros there whatever the original held.
void Record_From_Image(const uint8_t *image, TBin_Record *record) {
    TImage_Reader reader{image};
    Visit_Bin_Head(*record, reader);
    reader.Pos += Bin_Reserved_Size;
    Visit_Bin_Tail(*record, reader);
}

void Init_Bin_Record() {
    Init_Record(Bin_Record);
}

bool Load_Bin_Record(QString *error) {
    return Load_Record(Bin_Record, File_ParGen, error);
}

void Build_Bin_Buffer() {
    Build_Image(Bin_Record, Bin_Buffer);
    Bin_Length = Bin_Image_Size;
}

bool Create_Bin(QString *error) {
    // Without this reset, values of a previously loaded configuration would survive when the new
    // one has no settings file, since Load_Record then succeeds without touching them.
    Init_Bin_Record();
    if (!Load_Bin_Record(error))
        return false; // the buffer keeps the previous image; nothing is built
    Build_Bin_Buffer();
    return true;
}

bool Save_Bin(QString *error) {
    auto fail = [error](const QString &message) {
        if (error) *error = message;
        return false;
    };
    const QString binFolder = Join_Path(Path_Project, QStringLiteral("bin"));
    const QString path = Join_Path(binFolder, QStringLiteral("bank.bin"));
    if (Bin_Length != Bin_Image_Size)
        return fail(Write_Error_Text(path, QStringLiteral("no device image has been built")));

    if (Path_Project.isEmpty())
        return fail(QStringLiteral("Cannot write bank.bin: no configuration is open"));

    // The configuration folder and its "bin" are real folders, never links: the
    // image would replace another folder's bank.bin, which the update tool is
    // then handed.
    if (const QString why = Linked_Folder_Reason(path, 2); !why.isEmpty())
        return fail(Write_Error_Text(path, why));

    // The configuration folder must exist; only its "bin" folder is made here.
    const QFileInfo project(Path_Project);
    // Tells a missing folder from a file standing in its place, so that the message gives the
    // actual reason.
    if (!project.isDir())
        return fail(Write_Error_Text(
            Path_Project, System_Text(project.exists() ? std::errc::not_a_directory
                                                       : std::errc::no_such_file_or_directory)));
    const QFileInfo bin(binFolder);
    if (bin.exists() && !bin.isDir())
        return fail(Write_Error_Text(binFolder, System_Text(std::errc::not_a_directory)));
    std::error_code ec;
    // Creates one level and no parents. An existing folder is no error and also returns false, so
    // ec is tested and not the return value.
    std::filesystem::create_directory(Fs_Path(binFolder), ec);
    if (ec) return fail(Write_Error_Text(binFolder, QString::fromStdString(ec.message())));

    // Through a temporary file renamed over the old one, each write checked: a
    // failure leaves the previous bank.bin whole.
    QString reason;
    if (!Write_File_Atomic(path, QByteArray(reinterpret_cast<const char *>(Bin_Buffer), Bin_Length),
                           &reason))
        return fail(Write_Error_Text(path, reason));
    return true;
}

// Works on a record of its own and leaves the shared one alone. An empty array means failure,
// since a built image has 2048 bytes.
QByteArray Image_From_ParGen(const QString &parGenPath, QString *error) {
    TBin_Record record;
    Init_Record(record);
    if (!Load_Record(record, parGenPath, error)) return {};
    return Record_Image(record);
}

QByteArray Image_From_ParGen_Bytes(const QByteArray *parGen, QString *error) {
    TBin_Record record;
    Init_Record(record);
    // A null pointer means that there is no settings file and gives the image of the defaults. A
    // pointer to empty bytes is still handed to the XML reader.
    if (parGen) {
        ParGen_Values values;
        if (!Read_ParGen_Bytes(*parGen, &values, error)) return {};
        Load_Record_Values(record, values);
    } else {
        // The other two bytes of the field are already zero from Init_Record.
        record.Fixed_096[0] = 4; // Load_Record's first step, which holds without a file
        record.Fixed_096[1] = 32;
    }
    return Record_Image(record);
}

bool Is_Device_Image(const QByteArray &bytes) {
    if (bytes.size() != Bin_Image_Size) return false;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    return Bin_Checksum(data, Bin_Checksum_Offset) == Stored_Checksum(data);
}

// An empty text means that the target may be written. The folder, same-file and plain-file tests
// come before force, so force cannot override them; it skips just the test of the content.
QString Image_Target_Problem(const QString &target, const QString &source, bool force) {
    const QFileInfo out(target);
    if (!out.exists()) return {};
    if (out.isDir()) return QStringLiteral("is a folder");
    if (!source.isEmpty() && source != QLatin1String("-")) {
        const QFileInfo in(source);
        // Canonical paths resolve links and "..", so the same file is recognised under two
        // spellings. The path of a missing file would be empty, hence the test for existence.
        if (in.exists() && out.canonicalFilePath() == in.canonicalFilePath())
            return QStringLiteral("is the settings file itself; it is not replaced");
    }
    if (!out.isFile()) return QStringLiteral("is not a plain file; it is not replaced");
    if (force) return {};
    // A file longer than an image is none: the reader refuses it unread.
    QByteArray bytes;
    if (!Read_File_Bounded(target, Bin_Image_Size, &bytes, nullptr) || !Is_Device_Image(bytes))
        return QStringLiteral("exists and is not a device image (2048 bytes with a right "
                              "checksum); it is not replaced without --force");
    return {};
}
