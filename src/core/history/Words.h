// How the gist of every kind of record writes a sha256 and seconds.
#pragma once

#include <QJsonValue>
#include <QString>

// "3f2a1b2c..." for a sha256, "(unknown)" for none.
QString Gist_Sha(const QJsonValue &sha);
// "41 s".
QString Gist_Seconds(double seconds);
