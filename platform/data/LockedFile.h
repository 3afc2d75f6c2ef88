#pragma once
// A file opened for the life of a table, held with an exclusive lock on the open file description
// (another process, or another open of the same file, is refused), with whole reads and writes at
// offsets. Errors raise EDatabaseError naming the file. New files are private to their owner.
#include <QByteArray>
#include <QString>

struct iovec;

namespace dbf {

class LockedFile {
public:
    enum class Mode { OpenExisting, CreateNew };
    LockedFile(const QString& path, Mode mode);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    QString path() const { return path_; }
    bool writable() const { return writable_; }
    qint64 size() const;
    // Reads up to n bytes at offset; fewer only at the end of the file.
    qint64 readAt(qint64 offset, char* data, qint64 n) const;
    // The same into several buffers in turn, in one call where it can (the parts are used up).
    qint64 readAt(qint64 offset, struct iovec* parts, int count) const;
    void writeAt(qint64 offset, const char* data, qint64 n);
    void truncate(qint64 size);
    void sync();
    // Whether the name still leads to this file (it may have been renamed or replaced).
    bool isAt(const QString& path) const;
    // The file now has this name (it was moved while open).
    void movedTo(const QString& path) { path_ = path; }

private:
    friend class MappedRange;
    [[noreturn]] void fail(const char* what) const;
    QString path_;
    int fd_ = -1;
    bool writable_ = true;
    quint64 device_ = ~quint64(0), inode_ = ~quint64(0);
};

// Bytes of a file mapped for reading, for a scan that would otherwise copy them all out of the system's cache.
// A part is made readable before it is read (resident()), so that a file cut short by another program or a
// failing disk is told there, as a read would tell it, not by a signal on the first touch. Good while the
// object lives; the file must not be cut meanwhile (a table holds its lock for its scans).
class MappedRange {
public:
    // Nothing mapped (data() is null) where the system cannot map the file: the caller reads it.
    MappedRange(const LockedFile& file, qint64 offset, qint64 length);
    ~MappedRange();
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;

    // The byte at the offset given.
    const char* data() const { return data_; }
    // Whether the bytes [from, from + n) after offset can be read now, their pages in the system's cache and
    // mapped; false when they are not all in the cache, when reading them would fail, or when the system
    // cannot tell (then the caller reads them).
    bool resident(qint64 from, qint64 n) const;

private:
    char* base_ = nullptr;
    std::size_t length_ = 0;
    const char* data_ = nullptr;
};

// fsync of a folder, so that a new or renamed entry in it survives power loss.
void syncFolder(const QString& folder);

} // namespace dbf
