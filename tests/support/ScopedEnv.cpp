/*
 * Swaps one environment variable in the constructor and swaps it back in the destructor through
 * the same helper, so nested scopes must end in reverse order.
 */
#include "support/ScopedEnv.h"

#include <QtGlobal>

static void Apply(const QByteArray &name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

TScopedEnv::TScopedEnv(const char *name, const std::optional<QByteArray> &value)
    : m_name(name)
{
    // qgetenv returns an empty array both for an unset variable and for an empty one. Asking first
    // keeps them apart, so an unset variable is removed again at the end.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    Apply(m_name, value);
}

TScopedEnv::~TScopedEnv()
{
    Apply(m_name, m_previous);
}
