#pragma once
// Errors the data grid raises, with their fixed texts.
#include <QString>
#include <stdexcept>

class EInvalidGridOperation : public std::runtime_error {
public:
    explicit EInvalidGridOperation(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Message() const { return text_; }

private:
    QString text_;
};

// A stored form that cannot be read or written: a stream that is cut or damaged, a file that does not
// open or cannot be made. The message says which and why.
class EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Message() const { return text_; }

private:
    QString text_;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
