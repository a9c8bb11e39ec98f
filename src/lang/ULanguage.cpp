// Placeholder until the catalogue is built.
#include "ULanguage.h"
QStringList Lang_Strings;
int Lang_Count = 115;
// Built once, on the first call; entry n is the number n as text, so index 7 gives "7".
const QStringList &English_Texts() { static QStringList t = [] { QStringList l; for (int i = 0; i < 115; ++i) l << QString::number(i); return l; }(); return t; }
void Default_Language() { Lang_Strings = English_Texts(); }
bool Load_Language_File(const QString &, QList<TLang_Skip> *) { return false; }
void Load_Language_Bytes(const QByteArray &, QList<TLang_Skip> *) {}
// Replaces the whole list, dropping earlier changes to it.
void Load_Language() { Default_Language(); }
