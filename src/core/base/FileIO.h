// Files are written whole or not at all, read whole within a size bound, never
// written through a symbolic link, and a failed read or write is told naming the
// file.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// What kind of fault stopped a read or a write, for callers that act on it; the
// text beside it is for people.
enum class File_Fault {
    None,
    No_File,   // nothing at the path
    Folder,    // a folder stands at the path
    Not_Plain, // a pipe, a device or a socket where a plain file is wanted
    Too_Large, // over the size bound
    Link,      // a symbolic link where links are refused
    Exists,    // Write_File_New: something already has that name
    System     // the system refused (no right, full disk, ...): its description
};

// Owns one open file descriptor and closes it when it goes out of scope.
class TUnique_Fd {
public:
    TUnique_Fd() = default;
    explicit TUnique_Fd(int fd) : Fd(fd) {}
    TUnique_Fd(TUnique_Fd &&other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TUnique_Fd &operator=(TUnique_Fd &&other) noexcept {
        if (this != &other) Reset(std::exchange(other.Fd, -1));
        return *this;
    }
    TUnique_Fd(const TUnique_Fd &) = delete;
    TUnique_Fd &operator=(const TUnique_Fd &) = delete;
    ~TUnique_Fd() { Reset(); }

    int Get() const { return Fd; }
    bool Valid() const { return Fd >= 0; }
    // Closes the descriptor now; false, with errno set, when close() reports a
    // fault (a write the system could not complete).
    bool Close();
    // Closes the descriptor held (ignoring any fault) and takes `fd`.
    void Reset(int fd = -1);

private:
    int Fd = -1;
};

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder that is renamed over it, so the previous file stays whole whenever the
// write fails or the process is killed part-way. The file keeps its permissions;
// a new one gets the default ones. A symbolic link at the path is refused, not
// written through: the program writes only its own files. False with the
// reason in *error and its kind in *fault (the temporary file is then removed).
bool Write_File_Atomic(const QString &path, const QByteArray &bytes, QString *error,
                       File_Fault *fault = nullptr);

// Writes `bytes` as a new file at `path`, whole or not at all, only when nothing
// has that name yet (another process that makes the same name at the same time
// makes it first or not at all): File_Fault::Exists otherwise, and nothing is
// changed.
bool Write_File_New(const QString &path, const QByteArray &bytes, QString *error,
                    File_Fault *fault = nullptr);

// Copies the plain file at `source` byte for byte, whatever its size and a piece
// at a time, as a new file at `path` on the terms of Write_File_New. A source
// that is a symbolic link (File_Fault::Link) or not a plain file (Not_Plain) is
// refused; one that cannot be read gives the system's description.
bool Copy_File_New(const QString &source, const QString &path, QString *error,
                   File_Fault *fault = nullptr);

// How Read_File_Bounded treats what it finds at the path.
struct TRead_Options {
    // Also read a named pipe, a character device or a socket, to its end or to the
    // bound (the tool reads "<(...)" and /dev/stdin this way). Without it only a
    // plain file is read: a pipe would block until someone writes to it.
    bool Streams = false;
    // Over the bound: keep the first maxBytes and report the cut in *cut, instead
    // of failing.
    bool Keep_Head = false;
    // A symbolic link at the path is refused instead of followed (a file of a
    // configuration folder, which may come from someone else's archive).
    bool No_Links = false;
};

// Reads the file at `path` whole, at most `maxBytes` of it, in pieces (a small
// file costs no buffer of the bound's size; a file that grows while it is read is
// still bounded). False with the reason in *error and its kind in *fault: "no
// such file", "is a folder, not a file", "Cannot read: not a plain file", "File
// too large to read: N bytes (limit M bytes)" (or without the size for a
// stream), Link_Reason for a refused link, or the system's description of a
// failed open or read.
bool Read_File_Bounded(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error,
                       const TRead_Options &options = {}, bool *cut = nullptr,
                       File_Fault *fault = nullptr);

// "File too large to read: N bytes (limit M bytes)": what a reader says of
// `size` bytes over `limit`.
QString Too_Large_Text(qint64 size, qint64 limit);

// Why a symbolic link is refused: "is a symbolic link (to TARGET); links are not
// followed here".
QString Link_Reason(const QString &path);

// Why a file of a configuration may not be written, or handed to a tool, at
// `path`: one of the `levels` folders above it (its own folder, then that
// folder's, ...) is a symbolic link or not a folder, so that the file would land
// outside the folder it is named in: "the folder F is a symbolic link; links are
// not followed here". Empty when each is a real folder or is not there yet
// (it is then made as a real one). *folder gets the folder at fault.
QString Linked_Folder_Reason(const QString &path, int levels, QString *folder = nullptr);

// Whether two paths name one file, however they are spelled: the same text, the
// same file once the links of their folders (and of a file that is there) are
// resolved ("out/r.html", "./out/../out/r.html", a link to it), or one file by
// its device and inode (a hard link). Outputs of one run that name one file are
// refused with it, so that one does not silently replace the other.
bool Same_File(const QString &a, const QString &b);

// A file-size limit (ulimit -f) would otherwise kill the process with SIGXFSZ in
// the middle of a write, before Write_File_Atomic can report "File too large"
// and keep the old file. Both programs call this first thing.
void Ignore_File_Size_Signal();
// "Cannot write <path>: <reason>" and "Cannot read <path>: <reason>": every file
// error names the file, with the system's description as the reason.
QString Write_Error_Text(const QString &path, const QString &reason);
QString Read_Error_Text(const QString &path, const QString &reason);
// The system's description of an errno value.
QString System_Error_Text(int number);

// A name is one plain folder name: not empty, no "/" or "\", not "." or "..",
// not beginning with "." (which Open would never list). Anything else, blanks
// included, is taken exactly as it stands.
bool Is_Plain_Folder_Name(const QString &name);
