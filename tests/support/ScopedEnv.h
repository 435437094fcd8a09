#pragma once
#include <QByteArray>

#include <optional>

/// Sets an environment variable (or, with no value, removes it) for its lifetime and restores the
/// earlier state afterwards, so a stand-in fault switch never leaks into the next test.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const std::optional<QByteArray> &value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};
