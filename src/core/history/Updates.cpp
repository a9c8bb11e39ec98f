// The records of an update written, and read back as the last update.
#include "history/Updates.h"

#include "base/FileIO.h"
#include "history/File.h"
#include "history/Words.h"
#include "image/USaveBincc.h"
#include "state/UComon.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

namespace {

// What an update-finished or update-not-started record says, into `u`.
void Take_Finish(const QJsonObject &finished, THistory_Last_Update *u) {
    // Set for both events, since an update that was not started has ended too.
    u->Finished = true;
    if (finished.value(QStringLiteral("event")).toString() == History_Event::Update_Not_Started) {
        u->Start_Error = finished.value(QStringLiteral("error")).toString();
        // Outcome_Text recognises a failed start by a non-empty Start_Error, so a record without a
        // reason gets a stand-by text; otherwise it would be told as an end without an exit code.
        if (u->Start_Error.isEmpty()) u->Start_Error = QStringLiteral("not started");
        return;
    }
    const QJsonValue code = finished.value(QStringLiteral("exit_code"));
    // A null exit code leaves Exit_Code as nullopt. Taking it through toInt unchecked would give
    // 0, which reads as success.
    if (code.isDouble()) u->Exit_Code = code.toInt();
    u->Timed_Out = finished.value(QStringLiteral("timed_out")).toBool();
    u->Seconds = finished.value(QStringLiteral("seconds")).toDouble();
    u->Start_Error = finished.value(QStringLiteral("error")).toString();
}

} // namespace

// Goes through THistory_Last_Update, so a history line and the last update use the same words for
// the same outcome.
QString Update_Outcome_Gist(const QJsonObject &finished) {
    THistory_Last_Update u;
    Take_Finish(finished, &u);
    return u.Outcome_Text();
}

QString Update_Gist(const QJsonObject &started) {
    // The hash is passed as a JSON value, because it is null when the image could not be read.
    return QStringLiteral("image %1 to %2")
        .arg(Gist_Sha(started.value(QStringLiteral("sha256"))),
             started.value(QStringLiteral("address")).toString());
}

void Record_Image_Built(const QString &projectFolder, const QByteArray &image) {
    QJsonObject fields{{QStringLiteral("sha256"), Sha256_Hex(image)}};
    // Stored_Checksum gets a bare pointer without a length, so it is called only for an image of
    // exactly the full size. An image of another size is recorded by its hash alone.
    if (image.size() == Bin_Image_Size)
        fields.insert(
            QStringLiteral("checksum"),
            qint64(Stored_Checksum(reinterpret_cast<const uint8_t *>(image.constData()))));
    Append_History(projectFolder, History_Event::Image_Built, fields);
}

void Record_Update_Started(const QString &projectFolder, const QStringList &toolArguments,
                           const History_Identity &identity) {
    QByteArray image, updateFile;
    // The positions follow the update tool's argument list: 0 is the address, 2 to 5 the options,
    // 6 the update file and 7 the image. The size is tested before at(), which must not be called
    // past the end of the list.
    const bool haveImage = toolArguments.size() > 7 &&
                           Read_File_Bounded(toolArguments.at(7), Bin_Image_Size, &image, nullptr);
    // The update file goes into the box beside the image: its hash ties the box
    // to what it was given as much as the image's does.
    const bool haveUpdateFile =
        toolArguments.size() > 6 &&
        Read_File_Bounded(toolArguments.at(6), Update_File_Max_Bytes, &updateFile, nullptr);
    // value(0) and mid(2, 4) accept a short list and give an empty string or fewer options. The
    // hashes are written as null when unknown, so their keys are present in the record either way.
    QJsonObject fields{
        {QStringLiteral("address"), toolArguments.value(0)},
        {QStringLiteral("options"), QJsonArray::fromStringList(toolArguments.mid(2, 4))},
        {QStringLiteral("sha256"), haveImage ? QJsonValue(Sha256_Hex(image)) : QJsonValue()},
        {QStringLiteral("update_file_sha256"),
         haveUpdateFile ? QJsonValue(Sha256_Hex(updateFile)) : QJsonValue()}};
    // Unlike the hashes, an identity that was not learnt leaves no key at all.
    if (!identity.isEmpty()) fields.insert(QStringLiteral("identity"), identity);
    Append_History(projectFolder, History_Event::Update_Started, fields);
}

void Record_Update_Finished(const QString &projectFolder, std::optional<int> exitCode,
                            bool timedOut, double seconds, const QString &startError) {
    // The seconds are rounded to a tenth: 41.26 becomes 412.6, then 413, then 41.3. A missing exit
    // code is written as null, which Take_Finish reads back as nullopt.
    QJsonObject fields{
        {QStringLiteral("exit_code"), exitCode ? QJsonValue(*exitCode) : QJsonValue()},
        {QStringLiteral("timed_out"), timedOut},
        {QStringLiteral("seconds"), qRound64(seconds * 10) / 10.0}};
    if (!startError.isEmpty()) fields.insert(QStringLiteral("error"), startError);
    Append_History(projectFolder, History_Event::Update_Finished, fields);
}

void Record_Update_Not_Started(const QString &projectFolder, const QString &reason) {
    // The reason goes under "error", the key Take_Finish reads for both ending events.
    Append_History(projectFolder, History_Event::Update_Not_Started,
                   QJsonObject{{QStringLiteral("error"), reason}});
}

// Used by both Last_Update and Read_Last_Update, so an event added here ends an update for the two
// readers alike.
bool Ends_Update(const QString &event) {
    return event == History_Event::Update_Finished || event == History_Event::Update_Not_Started;
}

QString THistory_Last_Update::Outcome_Text() const {
    // The order of the tests matters. The later fields mean something only once an end is
    // recorded; a failed start has no run to describe; and a wait that ran out is told before any
    // exit code.
    if (!Finished) return QStringLiteral("no end recorded");
    if (!Start_Error.isEmpty())
        return QStringLiteral("the tool could not be started (%1)").arg(Start_Error);
    if (Timed_Out)
        return QStringLiteral("the wait ended after %1 with the tool still running")
            .arg(Gist_Seconds(Seconds));
    if (Exit_Code)
        return QStringLiteral("exit %1 after %2").arg(*Exit_Code).arg(Gist_Seconds(Seconds));
    return QStringLiteral("ended without an exit code after %1").arg(Gist_Seconds(Seconds));
}

namespace {

// The last update from its update-started record and the first update-finished
// after it (none: not finished).
THistory_Last_Update Update_Of(const QJsonObject &start, const QJsonObject *finish,
                               const QByteArray &imageToday) {
    THistory_Last_Update u;
    u.Time = start.value(QStringLiteral("time")).toString();
    u.Address = start.value(QStringLiteral("address")).toString();
    u.Sha256 = start.value(QStringLiteral("sha256")).toString();
    u.Update_File_Sha256 = start.value(QStringLiteral("update_file_sha256")).toString();
    if (finish) Take_Finish(*finish, &u);
    // Left as nullopt when either image is unknown, so "cannot tell" is not reported as "does not
    // match".
    if (!u.Sha256.isEmpty() && !imageToday.isEmpty())
        u.Matches_Today = u.Sha256 == Sha256_Hex(imageToday);
    return u;
}

} // namespace

std::optional<THistory_Last_Update> Last_Update(const THistory &history,
                                                const QByteArray &imageToday) {
    // The scan runs to the end and keeps the last start it meets.
    int start = -1;
    for (int i = 0; i < history.Records.size(); ++i)
        if (history.Records.at(i).value(QStringLiteral("event")).toString() ==
            History_Event::Update_Started)
            start = i;
    if (start < 0) return std::nullopt;
    // The first end after that start belongs to it. For the events started, finished, started, the
    // last start has no end behind it, and the result says "no end recorded" rather than borrowing
    // the earlier finish.
    for (int i = start + 1; i < history.Records.size(); ++i)
        if (Ends_Update(history.Records.at(i).value(QStringLiteral("event")).toString()))
            return Update_Of(history.Records.at(start), &history.Records.at(i), imageToday);
    return Update_Of(history.Records.at(start), nullptr, imageToday);
}

bool Read_Last_Update(const QString &projectFolder, const QByteArray &imageToday,
                      std::optional<THistory_Last_Update> *update, THistory_Skips *skippedOut,
                      QString *error) {
    THistory_Skips skipped;
    // The walk goes backwards and may stop early, so the number of lines before it is unknown;
    // skipped lines are numbered from the end, the last line being 1.
    skipped.From_End = true;
    *update = std::nullopt;
    const QString path = Join_Path(projectFolder, History_File_Name);
    TUnique_Fd fd;
    qint64 size = 0;
    if (!Open_History_File(path, &fd, &size, error)) return false;
    // Reads exactly n bytes at an offset or fails. pread may return fewer bytes than asked, hence
    // the loop; a signal only repeats the call; and 0 bytes means the file is now shorter than
    // when it was opened.
    auto read_at = [&](char *into, qint64 n, qint64 at) {
        for (qint64 done = 0; done < n;) {
            const ssize_t got = ::pread(fd.Get(), into + done, size_t(n - done), off_t(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (error)
                    *error = QStringLiteral("%1: %2").arg(
                        path,
                        got < 0 ? System_Error_Text(errno) : QStringLiteral("the file shrank"));
                return false;
            }
            done += got;
        }
        return true;
    };
    // The same bytes as the reader from the front: the first History_Max_Bytes. A
    // line break that ends them is no line of its own; a last line without one
    // is torn (or, past the bound, cut and not read).
    qint64 position = qMin(size, History_Max_Bytes);
    skipped.Cut = size > History_Max_Bytes;
    bool lastTorn = false;
    // For the four bytes "a\nb\n" the final break is dropped and position becomes 3, so the walk
    // sees "b" and then "a" instead of an empty line first. Without that break the last line is
    // marked torn.
    if (position > 0) {
        char final = 0;
        if (!read_at(&final, 1, position - 1)) return false;
        if (final == '\n')
            --position;
        else
            lastTorn = true;
    }
    int fromEnd = 0;
    std::optional<QJsonObject> finish;
    QString reason;
    // Looks at one line, the file's last first; false once the update-started is found.
    auto look = [&](QByteArrayView line) {
        const bool last = ++fromEnd == 1;
        // A last line cut by the size bound is not damaged, so it is passed over without being
        // counted as skipped; skipped.Cut already tells of it.
        if (last && lastTorn && skipped.Cut) return true;
        const QByteArrayView text = line.trimmed();
        // Only a line that can be an update's record is parsed; a line that is not
        // a JSON object at all is counted as skipped.
        if (text.isEmpty() ||
            (text.front() == '{' && text.back() == '}' && !text.contains("\"update-")))
            return true;
        const std::optional<QJsonObject> record =
            History_Record_Of_Line(text, last && lastTorn, &reason);
        if (!record) {
            skipped.Add(fromEnd, reason);
            return true;
        }
        const QString event = record->value(QStringLiteral("event")).toString();
        // Going back, an earlier end replaces a later one. When the start is reached, `finish` is
        // therefore the first end after it, the same one Last_Update picks.
        if (Ends_Update(event)) finish = record;
        if (event != History_Event::Update_Started) return true;
        *update = Update_Of(*record, finish ? &*finish : nullptr, imageToday);
        return false;
    };
    // From the end back, a piece at a time; `carry` is the start of a line whose
    // beginning lies in the part not read yet.
    QByteArray carry;
    bool searching = true;
    // With pieces of two bytes, "AA\nBB" is read as "BB", then "A\n", then "A". The first piece
    // has no break and becomes the carry; the second joins it to give "A\nBB", so "BB" is looked
    // at and "A" carried; the third makes "AA", which is left for the look after the loop.
    while (searching && position > 0) {
        const qint64 n = qMin(History_Read_Piece, position);
        position -= n;
        QByteArray buffer(qsizetype(n), Qt::Uninitialized);
        if (!read_at(buffer.data(), n, position)) return false;
        // The carry lies behind this piece in the file, so it is appended. It holds no line break
        // of its own, so no line is looked at twice.
        buffer += carry;
        for (qsizetype nl = buffer.lastIndexOf('\n'); nl >= 0 && searching;
             nl = buffer.lastIndexOf('\n')) {
            // The view points into the buffer, so the look has to be over before the buffer is
            // truncated. Truncating at the break also drops the break itself.
            searching = look(QByteArrayView(buffer).sliced(nl + 1));
            buffer.truncate(nl);
        }
        carry = std::move(buffer);
    }
    // The first line of the file has no break before it, so the loop leaves it in the carry. An
    // empty file has nothing carried, no line counted and no torn end, and is not looked at.
    if (searching && (!carry.isEmpty() || fromEnd > 0 || lastTorn)) look(carry);
    // The skips are handed out only on success, and a caller that does not want them may pass
    // null.
    if (skippedOut) *skippedOut = skipped;
    return true;
}
