#include "platform/data/BlobStream.h"

#include "platform/data/Field.h"
#include "platform/rtl/Log.h"

TBlobStream::TBlobStream(TField* field, bool write)
    : field_(field), write_(write)
{
    if (write_) {
        open(QIODevice::WriteOnly);
    } else {
        setData(field_->AsBytes());
        open(QIODevice::ReadOnly);
    }
}

TBlobStream::~TBlobStream()
{
    // A destructor must not throw: a failed write is reported by close(), which callers should call; one
    // that did not is told in the log.
    try {
        Commit();
    } catch (...) {
        rtl::Log(QStringLiteral("Field %1 not written: %2").arg(field_->FieldName(), rtl::ExceptionText(std::current_exception())));
    }
}

void TBlobStream::close()
{
    Commit();
    QBuffer::close();
}

void TBlobStream::Commit()
{
    if (!write_ || committed_)
        return;
    committed_ = true;
    field_->SetAsBytes(data());
}
