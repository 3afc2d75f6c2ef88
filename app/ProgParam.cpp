/*
 * Keeps the operator list in memory and moves it to and from a binary file of fixed 33-byte
 * records. The file holds a 12-byte header, a 32-bit little-endian length, the records and two
 * 32-bit trailer values. LoadFromFile marks a file that exists but failed to read, and SaveToFile
 * then refuses to replace it. AddOper, DelOper and CheckOper all match names through the same
 * cp1251 encoding, so a name is found only in the bytes it was stored as.
 */
#include "app/ProgParam.h"

#include "platform/rtl/WholeFile.h"

#include "platform/controls/MessageBox.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace ctl;

namespace {

const char kHeader[12] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x11, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF)};

using rtl::u;

void error(const char* text)
{
    MessageBox(u(text), u("Ошибка!"), MB_OK | MB_ICONERROR);
}

// The bound of 16 stops at the field's end when a full 15-plus-one field has no zero byte.
QByteArray field(const char (&f)[16])
{
    return QByteArray(f, qsizetype(strnlen(f, sizeof f)));
}

// The cp1251 bytes of a typed text, or nothing when a character has no byte there.
bool encode(const QString& text, QByteArray* bytes)
{
    int lost = 0;
    *bytes = rtl::toCp1251(text, &lost);
    // A zero byte would end the field early on reading, so a text holding one is refused like an
    // unencodable one.
    return lost == 0 && !bytes->contains('\0');
}

void putLE32(QByteArray& out, uint32_t v)
{
    // Least significant byte first: 74 becomes 4A 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

TProgParam::TProgParam() = default;
TProgParam::~TProgParam() = default;

int TProgParam::LoadFromFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error("Не найден файл параметров!");
        return -1;
    }
    const QString canonical = info.absoluteFilePath();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        unreadable_ = canonical;
        error("Ошибка при попытке открытия файла параметров!");
        return -1;
    }
    const qint64 size = f.size();
    // Only the length at offsets 12 to 15 is used; the header bytes before it are not compared.
    QByteArray head = f.read(16);
    uint32_t length = 0;
    if (head.size() == 16)
        for (int i = 0; i < 4; ++i)
            length |= uint32_t(uint8_t(head[12 + i])) << (8 * i);
    // The length is checked against the file before anything is read or allocated by it.
    QByteArray payload;
    if (head.size() == 16 && qint64(length) <= size - 16)
        payload = f.read(qint64(length));
    // A short head, a length past the end of the file or a short read all count as unreadable, so
    // a later save will not overwrite this file.
    if (head.size() < 16 || qint64(length) > size - 16 || payload.size() != qint64(length)) {
        unreadable_ = canonical;
        error("Ошибка во время чтения файла параметров!");
        return -1;
    }
    // The stored length includes the 8 trailer bytes, which integer division drops: a length of 74
    // gives 74 / 33 = 2 records. The trailers themselves are not read back.
    const size_t n = length / sizeof(TOperatorRec);
    records_.resize(n);
    if (n > 0)
        std::memcpy(records_.data(), payload.constData(), n * sizeof(TOperatorRec));
    // A later successful load of the same file lifts the save ban.
    if (unreadable_ == canonical)
        unreadable_.clear();
    return 0;
}

int TProgParam::SaveToFile(const QString& path)
{
    const QFileInfo info(path);
    if (!unreadable_.isEmpty() && unreadable_ == info.absoluteFilePath()) {
        lastError_ = QDir::toNativeSeparators(unreadable_) + QStringLiteral(": не прочитан при запуске, оставлен как был");
        return -1;
    }

    QByteArray out(kHeader, sizeof kHeader);
    // The length counts the records plus the two trailers, matching what LoadFromFile divides
    // back.
    const uint32_t length = uint32_t(records_.size() * sizeof(TOperatorRec) + 8);
    putLE32(out, length);
    if (!records_.empty())
        out.append(reinterpret_cast<const char*>(records_.data()), qsizetype(records_.size() * sizeof(TOperatorRec)));
    putLE32(out, uint32_t(trailer1_));
    putLE32(out, uint32_t(trailer2_));

    // Written whole or not at all, so a failed save leaves the old file whole. Passwords are plain text in
    // this format: the file is readable by its owner only, whatever mode it had.
    rtl::TWholeFile file(info.absoluteFilePath(), 0600);
    lastError_.clear();
    if (!file.Open())
        return saveFailed("Ошибка при попытке открытия файла параметров!", file.Target(), file.Error());
    // On failure the temporary file is discarded, so the target keeps its old contents.
    if (::chmod(QFile::encodeName(file.TempPath()).constData(), 0600) != 0) {
        const int err = errno;
        file.Discard();
        return saveFailed("Ошибка во время записи файла параметров!", file.Target(), rtl::SystemErrorText(err));
    }
    if (!file.Write(out) || !file.Commit())
        return saveFailed("Ошибка во время записи файла параметров!", file.Target(), file.Error());
    return 0;
}

int TProgParam::saveFailed(const char* text, const QString& path, const QString& reason)
{
    lastError_ = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    MessageBox(u(text) + QStringLiteral("\n") + QDir::toNativeSeparators(path) + QStringLiteral("\n\n") + reason,
               u("Ошибка!"), MB_OK | MB_ICONERROR);
    return -1;
}

int TProgParam::AddOper(const QString& name, const QString& password)
{
    QByteArray n, p;
    const bool nameOk = encode(name, &n);
    const bool passOk = encode(password, &p);
    // MaxTextLength leaves at least one zero byte in each 16-byte field, since rec is zero-filled
    // before the copy.
    if (!nameOk || n.size() > MaxTextLength) {
        MessageBox(u("Имя оператора слишком длинное или содержит недопустимые символы (допускается не более 15 символов)!"),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return -4;
    }
    if (!passOk || p.size() > MaxTextLength) {
        MessageBox(u("Пароль оператора слишком длинный или содержит недопустимые символы (допускается не более 15 символов)!"),
                   u("Ошибка!"), MB_OK | MB_ICONERROR);
        return -4;
    }
    // All records are compared, including those marked deleted, so a deleted name stays taken
    // until Compact drops it.
    for (const TOperatorRec& r : records_) {
        if (field(r.Name) == n) {
            error("Оператор с таким именем уже существует!");
            return -1;
        }
    }
    TOperatorRec rec{};
    std::memcpy(rec.Name, n.constData(), size_t(n.size()));
    std::memcpy(rec.Password, p.constData(), size_t(p.size()));
    rec.Deleted = 0;
    records_.push_back(rec);
    return 0;
}

int TProgParam::findLive(const QByteArray& name) const
{
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].Deleted == 0 && field(records_[i].Name) == name)
            return int(i);
    return -1;
}

int TProgParam::DelOper(const QString& name, const QString& password)
{
    // Passing CheckOper guarantees a live record with this name, so the index found below is never
    // -1.
    if (const int checked = CheckOper(name, password); checked != 0)
        return checked;
    QByteArray n;
    encode(name, &n);
    const int i = findLive(n);
    if (MessageBox(u("Вы уверены что хотите удалить оператора?"), u("Внимание"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -3;
    records_[size_t(i)].Deleted = 1;
    Compact();
    return 0;
}

void TProgParam::Compact()
{
    // erase_if keeps the surviving records in their order, so GetOperList's order is unchanged.
    std::erase_if(records_, [](const TOperatorRec& r) { return r.Deleted != 0; });
}

QStringList TProgParam::GetOperList() const
{
    QStringList names;
    for (const TOperatorRec& r : records_)
        if (r.Deleted == 0)
            names << rtl::fromCp1251(field(r.Name));
    return names;
}

int TProgParam::CheckOper(const QString& name, const QString& password) const
{
    QByteArray n, p;
    // A name that cannot be encoded is reported as not found (-1) rather than as an error.
    const int i = encode(name, &n) ? findLive(n) : -1;
    if (i < 0)
        return -1;
    if (!encode(password, &p) || field(records_[size_t(i)].Password) != p)
        return -2;
    return 0;
}
