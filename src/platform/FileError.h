#pragma once
#include <QString>

#include <exception>

/// A file the program could not create or read. It ends the running handler; the handler's guard
/// (GuardHandler) shows its message in the application's error report and the program goes on.
class EFileError : public std::exception
{
public:
    explicit EFileError(QString message)
        : m_message(std::move(message))
        , m_bytes(m_message.toLocal8Bit())
    {
    }

    static EFileError CannotCreate(const QString &path) { return EFileError(QStringLiteral("Cannot create file %1").arg(path)); }
    static EFileError CannotOpen(const QString &path) { return EFileError(QStringLiteral("Cannot open file %1").arg(path)); }

    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_bytes.constData(); }

private:
    QString m_message;
    QByteArray m_bytes;
};
