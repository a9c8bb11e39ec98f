// Placeholder until the XML reader is built.
#include "UXmlTree.h"
const TXml_Node *TXml_Node::Child_Element(const QString &) const { return nullptr; }
bool TXml_Node::Single_Text(QString *) const { return false; }
const TXml_Node *TXml_Document::First_Node() const { return nullptr; }
const TXml_Node *TXml_Document::Root_Element() const { return nullptr; }
// Fails without touching the document or the error text, so after false a caller finds in both
// only what it put there itself.
bool Load_Xml_File(const QString &, TXml_Document *, QString *) { return false; }
bool Load_Xml_Bytes(const QByteArray &, TXml_Document *, QString *) { return false; }
