// A small test runner for the plain C++ Windows tests: TEST(name) cases, CHECK and CHECK_EQ,
// failures printed with their line; the program's exit code is the number of failed cases.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace check {

// The name pointer is not copied; it has to stay valid until the run ends, which the string
// literal made by TEST does.
struct Case {
    const char *name;
    std::function<void()> body;
};

// The list sits inside a function so that it exists at the first call. Register objects in file
// scope call this before main starts, when a plain global might not be built yet.
inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

// One running total of failed checks, not of failed cases. runAll compares it before and after a
// body to judge that case.
inline int &failures()
{
    static int count = 0;
    return count;
}

// Building such an object has no result but the new entry in cases(), so entries stand in the
// order in which the TEST lines of a file appear.
struct Register {
    Register(const char *name, std::function<void()> body)
    {
        cases().push_back({name, std::move(body)});
    }
};

inline std::string show(const std::wstring &text)
{
    std::ostringstream out;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c < 0x7f)
            out << char(c);
        else
            out << "\\u" << std::hex << unsigned(c) << std::dec;
    }
    return out.str();
}
inline std::string show(const std::string &text)
{
    return '"' + text + '"';
}
// A null pointer must be replaced here, because std::string may not be built from one.
inline std::string show(const char *text)
{
    return show(std::string(text ? text : "(null)"));
}
inline std::string show(const wchar_t *text)
{
    return show(std::wstring(text ? text : L"(null)"));
}
// The fallback for other types. A type without operator<<, such as a vector or a set, still
// compiles and prints as (value); the comparison itself is not affected.
template <typename T> std::string show(const T &value)
{
    std::ostringstream out;
    if constexpr (requires { out << value; })
        out << value;
    else
        out << "(value)";
    return out.str();
}

// Only records and prints; the case goes on after it. A case must therefore guard later steps that
// need the failed condition.
inline void fail(const char *file, int line, const std::string &what)
{
    ++failures();
    std::printf("  FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

inline int runAll()
{
    int failedCases = 0;
    for (const Case &c : cases()) {
        const int before = failures();
        std::printf("RUN  %s\n", c.name);
        // Flushed before the body runs, so the name of a case that crashes is already in the
        // output.
        std::fflush(stdout);
        c.body();
        // A case with three failed checks raises the total by three but counts as one failed case.
        const bool ok = failures() == before;
        failedCases += ok ? 0 : 1;
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", c.name);
    }
    std::printf("%zu cases, %d failed\n", cases().size(), failedCases);
    return failedCases;
}

} // namespace check

// The ## operator pastes its operands unexpanded, so CHECK_JOIN adds a step in which macro
// arguments are expanded first.
#define CHECK_JOIN2(a, b) a##b
#define CHECK_JOIN(a, b) CHECK_JOIN2(a, b)
// Declares the function, registers it, then opens its definition, so the braces after TEST(name)
// become the body. The name must be an identifier that is unique in its file.
#define TEST(name)                                                                                 \
    static void name();                                                                            \
    static const check::Register CHECK_JOIN(register_, name)(#name, name);                         \
    static void name()

// The do-while wrapper makes the macro a single statement, so it can stand in an if without
// braces.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            check::fail(__FILE__, __LINE__, #condition);                                           \
    } while (0)

// Both operands are bound to references first, so each is evaluated once and a temporary lives
// until the message is built. An operand with a comma outside parentheses has to be wrapped in
// parentheses, or the preprocessor splits it.
#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto &checkActual = (actual);                                                        \
        const auto &checkExpected = (expected);                                                    \
        if (!(checkActual == checkExpected))                                                       \
            check::fail(__FILE__, __LINE__,                                                        \
                        std::string(#actual " == " #expected ": ") + check::show(checkActual) +    \
                            " != " + check::show(checkExpected));                                  \
    } while (0)

// Table rows carry their own label into the failure.
#define CHECK_EQ_ROW(row, actual, expected)                                                        \
    do {                                                                                           \
        const auto &checkActual = (actual);                                                        \
        const auto &checkExpected = (expected);                                                    \
        if (!(checkActual == checkExpected))                                                       \
            check::fail(__FILE__, __LINE__,                                                        \
                        std::string("[") + (row) + "] " #actual ": " + check::show(checkActual) +  \
                            " != " + check::show(checkExpected));                                  \
    } while (0)

// Used once for each test program. By the time main runs, the Register objects of the file have
// filled the list.
#define CHECK_MAIN                                                                                 \
    int main()                                                                                     \
    {                                                                                              \
        return check::runAll();                                                                    \
    }
