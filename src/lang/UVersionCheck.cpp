// Placeholder until the update check is built.
#include "UVersionCheck.h"
#include "UComon.h"
int Conv_Version(const QString &) { return -1; }
bool Reply_Names_Newer(const QString &, const QString &) { return false; }
QByteArray Version_Request(const QString &, const QString &) { return {}; }
// One shared object, set from Maker_Server on the first call only; a change made through the
// reference is seen by later callers.
TVersion_Endpoint &Version_Endpoint() { static TVersion_Endpoint e{Maker_Server}; return e; }
QString Fetch_Version_Reply(const TVersion_Endpoint &, const QString &, const std::function<void()> &) { return {}; }
