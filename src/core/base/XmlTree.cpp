// A small XML tree read with QXmlStreamReader.
//
// The tree keeps what the files' reading rules look at: every top-level node in
// document order (an XML declaration first when there is one), comments,
// processing instructions, whitespace-only text and character-data sections.
// Whitespace outside the root element is not kept; it is no node.
//
// Safety: QXmlStreamReader never loads external entities. A document type that
// declares entities is refused before any of them can be referenced, so no
// entity can be expanded at all. Nesting deeper than Xml_Max_Depth is refused,
// which bounds the recursion of the tree's destruction. Files larger than the
// caller's limit are refused unread, and so are pipes and devices.
//
// Time: the parser's attribute checks cost the square of an element's
// attributes (40,000 of them take many seconds), and an attribute-list
// declaration would add default attributes to every element. A document with
// more "=" signs than Xml_Max_Equals_Signs is refused before parsing, and a
// document type with attribute-list declarations is refused before any element.
#include "base/XmlTree.h"

#include "base/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

const TXml_Node *TXml_Node::Child_Element(const QString &name) const {
    for (const auto &child : Children)
        if (child->Type == Kind::Element && child->Name == name) return child.get();
    return nullptr;
}

bool TXml_Node::Single_Text(QString *text) const {
    if (Type != Kind::Element) return false;
    if (Children.isEmpty()) {
        if (text) text->clear();
        return true;
    }
    if (Children.size() == 1 && Children.first()->Type == Kind::Text) {
        if (text) *text = Children.first()->Value;
        return true;
    }
    return false;
}

const TXml_Node *TXml_Document::First_Node() const {
    return Top.isEmpty() ? nullptr : Top.first().get();
}

const TXml_Node *TXml_Document::Root_Element() const {
    for (const auto &node : Top)
        if (node->Type == TXml_Node::Kind::Element) return node.get();
    return nullptr;
}

namespace {

QString Describe(const QString &reason, qint64 line) {
    return QStringLiteral("%1 (line %2)").arg(reason).arg(line);
}

std::shared_ptr<TXml_Node> Make_Node(TXml_Node::Kind kind) {
    auto node = std::make_shared<TXml_Node>();
    node->Type = kind;
    return node;
}

// The "=" signs in the document: every attribute and every namespace
// declaration needs one. Counted as bytes, which finds each "=" of UTF-8, UTF-16
// and UTF-32 text and of the single-byte encodings; a document that declares
// another encoding is counted again in that encoding, as the parser reads it.
qsizetype Equals_Signs(const QByteArray &bytes) {
    qsizetype count = bytes.count('=');
    const qsizetype end = bytes.indexOf("?>");
    if (bytes.startsWith("<?xml") && end > 0) {
        const QByteArray head = bytes.left(end);
        const qsizetype at = head.indexOf("encoding");
        if (at >= 0) {
            const qsizetype open =
                head.indexOf('"', at) >= 0 ? head.indexOf('"', at) : head.indexOf('\'', at);
            const qsizetype close = open >= 0 ? head.indexOf(head.at(open), open + 1) : -1;
            if (close > open + 1) {
                QStringDecoder decoder(head.mid(open + 1, close - open - 1).constData());
                if (decoder.isValid()) count = qMax(count, QString(decoder(bytes)).count(u'='));
            }
        }
    }
    return count;
}

} // namespace

bool Load_Xml_Bytes(const QByteArray &bytes, TXml_Document *doc, QString *error) {
    if (Equals_Signs(bytes) > Xml_Max_Equals_Signs) {
        if (error)
            *error = QStringLiteral("Refused: more than %1 \"=\" signs; the program's files "
                                    "carry no attributes.")
                         .arg(Xml_Max_Equals_Signs);
        return false;
    }
    TXml_Document result;
    QXmlStreamReader reader(bytes);
    // Open elements, innermost last; empty while at the top level.
    QList<TXml_Node *> open;

    auto append = [&](const std::shared_ptr<TXml_Node> &node) {
        if (open.isEmpty())
            result.Top.append(node);
        else
            open.last()->Children.append(node);
    };

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty()) {
                auto node = Make_Node(TXml_Node::Kind::Declaration);
                node->Name = QStringLiteral("xml");
                append(node);
            }
            break;
        case QXmlStreamReader::DTD: {
            if (!reader.entityDeclarations().isEmpty()) {
                if (error)
                    *error = Describe(QStringLiteral("Entity declarations are not accepted."),
                                      reader.lineNumber());
                return false;
            }
            if (reader.text().contains(QLatin1String("<!ATTLIST"))) {
                if (error)
                    *error = Describe(QStringLiteral("Attribute declarations are not accepted."),
                                      reader.lineNumber());
                return false;
            }
            auto node = Make_Node(TXml_Node::Kind::Doctype);
            node->Name = reader.dtdName().toString();
            node->Value = reader.text().toString();
            append(node);
            break;
        }
        case QXmlStreamReader::StartElement: {
            if (open.size() >= Xml_Max_Depth) {
                if (error)
                    *error = Describe(QStringLiteral("Elements nested too deeply."),
                                      reader.lineNumber());
                return false;
            }
            auto node = Make_Node(TXml_Node::Kind::Element);
            node->Name = reader.qualifiedName().toString();
            append(node);
            open.append(node.get());
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty()) open.removeLast();
            break;
        case QXmlStreamReader::Characters: {
            if (open.isEmpty()) break; // whitespace around the root element is no node
            TXml_Node *parent = open.last();
            const bool cdata = reader.isCDATA();
            // Consecutive plain text pieces are one text node, as in a document
            // tree; a character-data section is always a node of its own.
            if (!cdata && !parent->Children.isEmpty()) {
                TXml_Node *last = parent->Children.last().get();
                if (last->Type == TXml_Node::Kind::Text && !last->Cdata) {
                    last->Value += reader.text();
                    last->Whitespace_Only = last->Whitespace_Only && reader.isWhitespace();
                    break;
                }
            }
            auto node = Make_Node(TXml_Node::Kind::Text);
            node->Value = reader.text().toString();
            node->Whitespace_Only = reader.isWhitespace();
            node->Cdata = cdata;
            append(node);
            break;
        }
        case QXmlStreamReader::Comment: {
            auto node = Make_Node(TXml_Node::Kind::Comment);
            node->Value = reader.text().toString();
            append(node);
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto node = Make_Node(TXml_Node::Kind::Processing_Instruction);
            node->Name = reader.processingInstructionTarget().toString();
            node->Value = reader.processingInstructionData().toString();
            append(node);
            break;
        }
        case QXmlStreamReader::EntityReference: {
            // Only an entity the reader could not resolve (declared outside the
            // document) is reported this way; it is kept as a node, not as text.
            auto node = Make_Node(TXml_Node::Kind::Entity_Reference);
            node->Name = reader.name().toString();
            append(node);
            break;
        }
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::EndDocument:
            break;
        }
    }
    if (reader.hasError()) {
        if (error) *error = Describe(reader.errorString(), reader.lineNumber());
        return false;
    }
    if (doc) *doc = std::move(result);
    return true;
}

bool Load_Xml_File(const QString &path, TXml_Document *doc, QString *error, qint64 limit) {
    // A missing file or a folder is described by the system ("No such file or
    // directory", "Filename refers to a directory"), as the callers have always
    // shown it; a named pipe or a device is refused unread.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        if (error) *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (!Read_File_Bounded(path, limit, &bytes, error)) return false;
    return Load_Xml_Bytes(bytes, doc, error);
}

// Element content: markup characters as entity references, a carriage return as
// a character reference (a literal one would be read back as a line feed).
QString Xml_Escape_Text(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

bool Xml_Char_Ok(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

QString Xml_Carriable(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[i + 1];
            ++i;
        } else if (!QChar::isSurrogate(c) && Xml_Char_Ok(c)) {
            out += text[i];
        }
    }
    return out;
}

bool Xml_Can_Carry(const QString &text) {
    return Xml_Carriable(text).size() == text.size(); // only ever removes characters
}
