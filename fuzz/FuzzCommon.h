// Shared by the fuzz targets: a scratch file in memory-backed storage.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

inline QString Fuzz_Scratch_File(const char *name) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return QString::fromLatin1(base) + QLatin1Char('/') + QString::fromLatin1(name) +
           QLatin1Char('-') + QString::number(getpid());
}

inline void Fuzz_Write(const QString &path, const uint8_t *data, size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
}

// A broken invariant: stop so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) abort();                                                                      \
    } while (0)
