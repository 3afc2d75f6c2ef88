#pragma once
// A file written whole or not at all. Its bytes go to a temporary file in the same folder, which is flushed
// to the disk and checked, then renamed over the file; the folder is flushed after the rename. Until Commit
// the old file stays as it was, and a failure (or a writer that gives up) removes the temporary file, so no
// short file is ever left under either name.
//
// Writers that stream use Device(); writers that open a file by its name (a PDF printer) write TempPath()
// and check what they wrote before Commit.
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QIODevice;

namespace rtl {

class TWholeFile {
public:
    // newMode: the permissions of a file that does not exist yet, less the process's umask; a replaced file
    // keeps its own. A target that is a symbolic link is written where the link leads.
    explicit TWholeFile(const QString& target, unsigned newMode = 0666);
    ~TWholeFile();
    TWholeFile(const TWholeFile&) = delete;
    TWholeFile& operator=(const TWholeFile&) = delete;

    // Makes the temporary file; false with Error().
    bool Open();
    QIODevice* Device() const;
    QString TempPath() const { return temp_; }
    QString Target() const { return target_; }
    bool Write(const QByteArray& bytes);
    // Flushed, checked and renamed over the target; false with Error(), the old file whole and the
    // temporary one removed.
    bool Commit();
    // Gives up: the temporary file is removed, the target untouched.
    void Discard();

    // The system's error number of the failure (0: none, or not the system's) and its text.
    int ErrorCode() const { return errorCode_; }
    QString Error() const { return error_; }

private:
    bool fail(int err);

    QString target_;
    QString temp_;
    unsigned newMode_;
    int fd_ = -1;
    std::unique_ptr<QFile> device_;
    int errorCode_ = 0;
    QString error_;
};

// Writes bytes as the whole content of a file (see TWholeFile); false with the reason in *error.
bool WriteWholeFile(const QString& target, const QByteArray& bytes, QString* error = nullptr, unsigned newMode = 0666,
                    int* errorCode = nullptr);

// A system error number as the user is told it, in the program's language.
QString SystemErrorText(int err);

} // namespace rtl
