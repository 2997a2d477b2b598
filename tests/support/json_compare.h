#pragma once

#include "base/json.h"

#include <QFloat16>
#include <QTest>

// QCOMPARE on two JSON values: a failure prints both as text. <QFloat16> is here because the test
// library's qfloat16 overload is weighed against the JSON library's conversion operator, which
// needs the complete type.
namespace QTest {
inline char *toString(const Json &value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace QTest
