// File helpers of the tests: a whole file in, a whole file out.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// The file's bytes, or "<unreadable>" when it cannot be read (missing, a folder,
// no right to read), so that a missing file never equals an empty one.
inline QByteArray Read_All(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes `bytes` as the whole file, creating or truncating it; false when it cannot.
inline bool Write_File(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Write_File as a step of a test: a file that cannot be written fails the test.
inline void Make_File(const QString &path, const QByteArray &bytes = QByteArray()) {
    QVERIFY2(Write_File(path, bytes), qPrintable(path));
}
