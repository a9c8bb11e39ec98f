// A small XML tree read with QXmlStreamReader: keeps every top-level node in
// order (an XML declaration counts as the first node), whitespace-only text and
// character data, so that the files' reading rules can be applied exactly.
#pragma once

#include <QList>
#include <QString>
#include <memory>

struct TXml_Node {
    enum class Kind {
        Declaration,
        Element,
        Text,
        Comment,
        Processing_Instruction,
        Doctype,
        Entity_Reference // an entity declared outside the document, left unresolved
    };
    Kind Type = Kind::Element;
    QString Name;  // element name
    QString Value; // text, comment or CDATA content
    bool Whitespace_Only = false;
    bool Cdata = false; // a text node that was a character-data section
    QList<std::shared_ptr<TXml_Node>> Children;

    // First child element named exactly `name`, or nullptr.
    const TXml_Node *Child_Element(const QString &name) const;
    // The element's text when its content is empty or one text/CDATA node; otherwise
    // false (child elements, comments, several nodes).
    bool Single_Text(QString *text) const;
};

struct TXml_Document {
    QList<std::shared_ptr<TXml_Node>> Top; // top-level nodes in document order
    // First top-level node (may be the declaration or a comment), or nullptr.
    const TXml_Node *First_Node() const;
    // The document's root element, or nullptr.
    const TXml_Node *Root_Element() const;
};

// Files larger than this are refused unread (the program's files are a few KiB).
inline constexpr qint64 Xml_Max_File_Size = 4 * 1024 * 1024;
// The program's own small files (ParGen.xml, Velmora.xml) stay under 2 KiB as
// it writes them; a larger one is refused unread.
inline constexpr qint64 Xml_Small_File_Size = 64 * 1024;
// Deeper element nesting is refused as a fault of the document.
inline constexpr int Xml_Max_Depth = 256;
// The parser checks each element's attributes against each other, which costs
// the square of their number. The program's files carry no attributes, so a
// document holding more "=" signs than this (every attribute needs one) is
// refused before it is parsed; the cost then stays a few milliseconds.
inline constexpr int Xml_Max_Equals_Signs = 1024;

// Parses a file. On failure returns false and *error holds the parser's
// description of the fault with its line ("reason (line N)"), or the system's
// description when the file cannot be read. A pipe or a device in place of the
// file is refused without opening it (it could block or never end), and so is a
// file larger than `limit` bytes.
bool Load_Xml_File(const QString &path, TXml_Document *doc, QString *error,
                   qint64 limit = Xml_Max_File_Size);
bool Load_Xml_Bytes(const QByteArray &bytes, TXml_Document *doc, QString *error);

// Element content for a hand-written document: "&", "<" and ">" as entity
// references and a carriage return as "&#13;" (a literal one would be read back
// as a line feed). Everything else is kept as it is.
QString Xml_Escape_Text(const QString &text);
// True when every character can stand in an XML 1.0 document (no control
// characters but tab, line feed and carriage return; no lone surrogates).
bool Xml_Can_Carry(const QString &text);
// The text without the characters Xml_Can_Carry refuses.
QString Xml_Carriable(const QString &text);
