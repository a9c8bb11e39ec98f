// The communication parameter set and its file ParGen.xml.
//
// Written layout (UTF-8, no declaration, no byte-order mark):
//   <Par_Gen><BACnet_IP_IP1>192</BACnet_IP_IP1>...<BACnet_MSTP_Network>1</BACnet_MSTP_Network></Par_Gen>
//   <!--SW_VERSION = 1.005-->
// with one line feed ("\n") after the root element and one after the comment,
// and nothing between the 23 elements; an empty value is written as an element
// with no content (<Key></Key>). Values are written exactly as held; "&", "<"
// and ">" are escaped, and a carriage return is written as "&#13;" so that it
// survives the parser's line-end normalisation.
#include "comm/ParGenFile.h"

#include "comm/Mstp.h"

#include "base/FileIO.h"
#include "base/XmlTree.h"
#include "state/UComon.h"

#include <QFileInfo>
#include <limits>

const std::array<TParGen_Key, ParGen_Count> ParGen_Keys = {{
    {"BACnet_IP_IP1", "192"},
    {"BACnet_IP_IP2", "168"},
    {"BACnet_IP_IP3", "0"},
    {"BACnet_IP_IP4", "10"},
    {"BACnet_IP_SM1", "255"},
    {"BACnet_IP_SM2", "255"},
    {"BACnet_IP_SM3", "255"},
    {"BACnet_IP_SM4", "0"},
    {"BACnet_IP_EN_GAT", "0"},
    {"BACnet_IP_GAT1", "192"},
    {"BACnet_IP_GAT2", "168"},
    {"BACnet_IP_GAT3", "0"},
    {"BACnet_IP_GAT4", "1"},
    {"BACnet_IP_Port", "47808"},
    {"BACnet_IP_Device_Name", "devicename1"},
    {"BACnet_IP_Dev_Instance", "0"},
    {"BACnet_IP_Network", "1"},
    {"BACnet_MSTP_Baud", "0"},
    {"BACnet_MSTP_Par", "0"},
    {"BACnet_MSTP_MAC_Address", "0"},
    {"BACnet_MSTP_Max_Master", "1"},
    {"BACnet_MSTP_Max_Info_Frames", "1"},
    {"BACnet_MSTP_Network", "1"},
}};

namespace {

QStringList Baud_Texts() {
    QStringList texts;
    for (uint32_t rate : Mstp_Baud_Rates)
        texts << QString::number(rate);
    return texts;
}

QStringList Parity_Texts() {
    QStringList texts;
    for (const char *name : Mstp_Parities)
        texts << QLatin1String(name);
    return texts;
}

} // namespace

const QStringList Baud_List = Baud_Texts();
const QStringList Parity_List = Parity_Texts();

ParGen_Values ParGen_Defaults() {
    ParGen_Values values;
    for (int i = 0; i < ParGen_Count; ++i)
        values[i] = QString::fromLatin1(ParGen_Keys[i].Default_Text);
    return values;
}

ParGen_Values ParGen_With_Defaults(const ParGen_Values &values) {
    ParGen_Values result = values;
    for (int i = 0; i < ParGen_Count; ++i)
        if (!result[i]) result[i] = QString::fromLatin1(ParGen_Keys[i].Default_Text);
    return result;
}

namespace {

// The values of a parsed document. The container is the first top-level node,
// whatever it is: a declaration or a comment standing first has no children, so
// every value stays absent.
ParGen_Values Values_Of(const TXml_Document &doc) {
    ParGen_Values result; // every value absent
    const TXml_Node *root = doc.First_Node();
    if (root) {
        for (int i = 0; i < ParGen_Count; ++i) {
            const TXml_Node *element = root->Child_Element(QString::fromLatin1(ParGen_Keys[i].Key));
            QString text;
            if (element && element->Single_Text(&text)) result[i] = text;
        }
    }
    return result;
}

} // namespace

ParGen_Read_Status Read_ParGen(const QString &path, ParGen_Values *values, QString *error) {
    if (values) *values = ParGen_Values();
    if (!QFileInfo::exists(path)) return ParGen_Read_Status::No_File;

    TXml_Document doc;
    QString fault;
    if (!Load_Xml_File(path, &doc, &fault, ParGen_Max_File_Size)) {
        if (error) *error = fault;
        return ParGen_Read_Status::Error;
    }
    if (values) *values = Values_Of(doc);
    return ParGen_Read_Status::Read;
}

bool Read_ParGen_Bytes(const QByteArray &bytes, ParGen_Values *values, QString *error) {
    if (values) *values = ParGen_Values();
    // As the file reader refuses a file over the limit, in its words.
    if (bytes.size() > ParGen_Max_File_Size) {
        if (error) *error = Too_Large_Text(bytes.size(), ParGen_Max_File_Size);
        return false;
    }
    TXml_Document doc;
    QString fault;
    if (!Load_Xml_Bytes(bytes, &doc, &fault)) {
        if (error) *error = fault;
        return false;
    }
    if (values) *values = Values_Of(doc);
    return true;
}

QByteArray ParGen_Bytes(const ParGen_Values &values) {
    QString text = QStringLiteral("<Par_Gen>");
    for (int i = 0; i < ParGen_Count; ++i) {
        const QString key = QString::fromLatin1(ParGen_Keys[i].Key);
        text += u'<' + key + u'>' + Xml_Escape_Text(values[i].value_or(QString())) +
                QLatin1String("</") + key + u'>';
    }
    text += QLatin1String("</Par_Gen>\n<!--SW_VERSION = ") + SW_Version + QLatin1String("-->\n");
    return text.toUtf8();
}

bool Write_ParGen(const QString &path, const ParGen_Values &values, QString *error) {
    // A character XML cannot carry would give a file that no longer reads back;
    // such a value is refused before anything is touched.
    for (int i = 0; i < ParGen_Count; ++i) {
        if (values[i] && !Xml_Can_Carry(*values[i])) {
            if (error)
                *error = QStringLiteral("The value of %1 holds a character that cannot be saved.")
                             .arg(QString::fromLatin1(ParGen_Keys[i].Key));
            return false;
        }
    }
    const QByteArray bytes = ParGen_Bytes(values);
    // The configuration's folder must be its own: a link would put the file
    // into another folder, another site's configuration perhaps.
    QString reason = Linked_Folder_Reason(path, 1);
    if (reason.isEmpty() && Write_File_Atomic(path, bytes, &reason)) return true;
    if (error) *error = Write_Error_Text(path, reason);
    return false;
}

namespace {

int Hex_Digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

int Text_To_Int(const QString &text, int fallback) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return fallback; // empty, a lone sign or a prefix without digits

    if (hex) {
        // A 32-bit pattern: up to 0xFFFFFFFF, which reads as -1. A sign applies
        // to the pattern's value in two's complement, so -$10 is -16.
        quint64 value = 0;
        for (; i < n; ++i) {
            const int digit = Hex_Digit(text[i].unicode());
            if (digit < 0) return fallback;
            value = value * 16 + quint64(digit);
            if (value > 0xFFFFFFFFull) return fallback;
        }
        quint32 pattern = quint32(value);
        if (negative) pattern = 0u - pattern;
        return int(qint32(pattern));
    }

    // Decimal: the value must lie in the signed 32-bit range.
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return fallback;
        value = value * 10 + (c - u'0');
        if (value > limit) return fallback;
    }
    return int(negative ? -value : value);
}
