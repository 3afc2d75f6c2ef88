#include "platform/data/LockedFile.h"

#include "platform/data/DatabaseError.h"
#include "platform/rtl/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace dbf {

LockedFile::LockedFile(const QString& path, Mode mode)
    : path_(path)
{
    const QByteArray native = path.toLocal8Bit();
    if (mode == Mode::CreateNew) {
        fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            fail(errno == EEXIST ? "cannot create, the file exists:" : "cannot create");
    } else {
        fd_ = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
            fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            writable_ = false;
        }
        if (fd_ < 0)
            fail("cannot open");
    }
    struct flock lock {};
    lock.l_type = writable_ ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        if (err == EAGAIN || err == EACCES)
            throw EDatabaseError(QStringLiteral("The table file %1 is in use by another program: it is opened exclusively").arg(path_));
        errno = err;
        fail("cannot lock");
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

LockedFile::~LockedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LockedFile::fail(const char* what) const
{
    throw EDatabaseError(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path_, QString::fromLocal8Bit(std::strerror(errno))));
}

qint64 LockedFile::size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail("cannot read the size of");
    return st.st_size;
}

qint64 LockedFile::readAt(qint64 offset, char* data, qint64 n) const
{
    iovec part{data, static_cast<std::size_t>(n)};
    return readAt(offset, &part, 1);
}

qint64 LockedFile::readAt(qint64 offset, iovec* parts, int count) const
{
    qint64 done = 0;
    while (count > 0) {
        const ssize_t r = ::preadv(fd_, parts, count, offset + done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read");
        }
        if (r == 0)
            break;
        done += r;
        std::size_t left = static_cast<std::size_t>(r);
        for (; count > 0 && left >= parts->iov_len; ++parts, --count)
            left -= parts->iov_len;
        if (count > 0) {  // a part read partly goes on from where the read stopped
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return done;
}

void LockedFile::writeAt(qint64 offset, const char* data, qint64 n)
{
    if (!writable_)
        throw EDatabaseError(QStringLiteral("The table file %1 is read-only").arg(path_));
    qint64 done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd_, data + done, static_cast<size_t>(n - done), offset + done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write");
        }
        done += r;
    }
}

void LockedFile::truncate(qint64 size)
{
    if (!writable_)
        throw EDatabaseError(QStringLiteral("The table file %1 is read-only").arg(path_));
    if (::ftruncate(fd_, size) != 0)
        fail("cannot cut");
}

void LockedFile::sync()
{
    if (writable_ && ::fdatasync(fd_) != 0)
        fail("cannot flush");
}

bool LockedFile::isAt(const QString& path) const
{
    // An open file keeps its device and inode whatever its names do.
    struct stat there {};
    return ::stat(path.toLocal8Bit().constData(), &there) == 0 && quint64(there.st_dev) == device_ && quint64(there.st_ino) == inode_;
}

MappedRange::MappedRange(const LockedFile& file, qint64 offset, qint64 length)
{
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    if (length <= 0 || offset < 0 || page <= 0)
        return;
    const qint64 start = offset - offset % page;
    length_ = static_cast<std::size_t>(length + (offset - start));
    void* p = ::mmap(nullptr, length_, PROT_READ, MAP_SHARED, file.fd_, start);
    if (p == MAP_FAILED)
        return;
    base_ = static_cast<char*>(p);
    data_ = base_ + (offset - start);
}

MappedRange::~MappedRange()
{
    if (base_)
        ::munmap(base_, length_);
}

bool MappedRange::resident(qint64 from, qint64 n) const
{
    if (!base_ || n <= 0)
        return base_ != nullptr;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 begin = (data_ - base_) + from;
    const qint64 aligned = begin - begin % page;
    const auto length = static_cast<std::size_t>(begin + n - aligned);
    // Pages the system's cache does not hold are read by the caller: a read of the file in order reads far
    // ahead of it, faults on a mapping only a little.
    std::vector<unsigned char> cached((length + std::size_t(page) - 1) / std::size_t(page));
    if (::mincore(base_ + aligned, length, cached.data()) != 0 ||
        std::any_of(cached.begin(), cached.end(), [](unsigned char c) { return (c & 1) == 0; }))
        return false;
    // Fails where a touch would raise SIGBUS (the file ends before these bytes); a system without it says
    // so, and the caller reads.
    return ::madvise(base_ + aligned, length, MADV_POPULATE_READ) == 0;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        rtl::Log(QStringLiteral("The folder %1 is not flushed: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (fd >= 0)
        ::close(fd);
}

} // namespace dbf
