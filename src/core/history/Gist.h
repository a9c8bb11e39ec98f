// One line for a person for each record of a history, whatever its kind.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// One line for a person: the gist of a record ("device_instance 1001 -> 1007",
// "image 3f2a1b2c... to 192.168.0.17, exit 0 after 41 s"). For an update's end,
// `start` is the update-started it ends, which names the image and address.
QString History_Gist(const QJsonObject &record, const QJsonObject &start = {});
// The gists of a history's records handed over oldest first: each update's end
// is told with its start.
class THistory_Gists {
public:
    QString Next(const QJsonObject &record);

private:
    QJsonObject Open_Start; // the last update-started that no update-finished followed
};
