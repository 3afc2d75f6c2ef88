/*
 * Writes a file whole or not at all. Open makes a hidden temporary file beside the target and
 * gives it the target's mode; Write goes through a QFile wrapped around that descriptor; Commit
 * flushes, fsyncs, closes, renames over the target and syncs the folder. Any failing step goes
 * through fail, which records the error number and its text and then calls Discard, so no
 * temporary file or descriptor is left; the destructor discards as well. WriteWholeFile runs the
 * three steps once.
 */
#include "platform/rtl/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rtl {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask()
{
    // When the file cannot be read or has no Umask line, 022 is assumed; the value is octal, as in
    // "0022".
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
    return 022;
}

void syncFolderOf(const QString& file)
{
    const int dir = ::open(native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the rename made durable; the file is whole under one name or the other either way
        ::close(dir);
    }
}

} // namespace

TWholeFile::TWholeFile(const QString& target, unsigned newMode) : target_(target), newMode_(newMode) {}

TWholeFile::~TWholeFile()
{
    Discard();
}

bool TWholeFile::Open()
{
    Discard();
    errorCode_ = 0;
    error_.clear();
    const QFileInfo link(target_);
    // The temporary file is then made in the folder of the link's target, so the rename replaces
    // that file and the link itself stays.
    if (link.isSymLink())
        target_ = link.symLinkTarget();
    const QFileInfo info(target_);
    // mkostemp fills in the X's within name's own buffer, so temp_ gets the real name.
    QByteArray name = native(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return fail(errno);
    temp_ = QFile::decodeName(name);
    struct stat st {};
    // An existing target keeps all of its permission bits. A new file gets newMode less the umask:
    // 0666 with umask 022 gives 0644.
    const mode_t mode = ::stat(native(target_).constData(), &st) == 0 ? (st.st_mode & 07777)
                                                                       : (mode_t(newMode_) & ~currentUmask() & 07777);
    if (::fchmod(fd_, mode) != 0)
        return fail(errno);
    device_ = std::make_unique<QFile>();
    // DontCloseHandle leaves fd_ to this class, which fsyncs and closes it in Commit.
    if (!device_->open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(EIO);
    return true;
}

QIODevice* TWholeFile::Device() const
{
    return device_.get();
}

bool TWholeFile::Write(const QByteArray& bytes)
{
    if (!device_ || !device_->isOpen())
        return fail(EBADF);
    // errno is cleared so that a short write that sets no errno is reported as EIO.
    errno = 0;
    if (device_->write(bytes) != bytes.size())
        return fail(errno ? errno : EIO);
    return true;
}

bool TWholeFile::Commit()
{
    if (fd_ < 0)
        return fail(EBADF);
    if (device_ && device_->isOpen()) {
        errno = 0;
        // Buffered bytes reach the file here; a full disk often says so only now.
        if (!device_->flush() || device_->error() != QFileDevice::NoError)
            return fail(errno ? errno : EIO);
        device_->close();
    }
    if (::fsync(fd_) != 0)
        return fail(errno);
    // fd_ is set to -1 before close, so Discard never closes it a second time after a failed
    // close.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(native(temp_).constData(), native(target_).constData()) != 0)
        return fail(errno);
    // The temporary name is now the target, so Discard has nothing left to unlink.
    temp_.clear();
    syncFolderOf(target_);
    return true;
}

void TWholeFile::Discard()
{
    if (device_)
        device_->close();
    device_.reset();
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temp_.isEmpty())
        ::unlink(native(std::exchange(temp_, QString())).constData());
}

bool TWholeFile::fail(int err)
{
    errorCode_ = err;
    error_ = SystemErrorText(err);
    Discard();
    return false;
}

bool WriteWholeFile(const QString& target, const QByteArray& bytes, QString* error, unsigned newMode, int* errorCode)
{
    TWholeFile file(target, newMode);
    // The first failing step stops the chain, and its error is what gets reported.
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (error)
        *error = file.Error();
    if (errorCode)
        *errorCode = file.ErrorCode();
    return ok;
}

QString SystemErrorText(int err)
{
    switch (err) {
    case 0: return QString();
    case ENOSPC: return QString::fromUtf8("На диске нет места.");
    case EDQUOT: return QString::fromUtf8("Превышена дисковая квота.");
    case EFBIG: return QString::fromUtf8("Файл слишком велик для этого диска.");
    case EACCES:
    case EPERM: return QString::fromUtf8("Нет прав на запись.");
    case EROFS: return QString::fromUtf8("Диск доступен только для чтения.");
    case ENOENT: return QString::fromUtf8("Папка не существует.");
    case EIO: return QString::fromUtf8("Ошибка ввода-вывода.");
    default: {
        char buf[256];
        return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
    }
    }
}

} // namespace rtl
