#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace ovhl7::test {

// A row of a table of test cases that carries its own name.
template <typename T>
concept NamedCase = requires(const T& c)
{
    std::string_view(c.name);
};

// Prints a named case as its name. Without it GoogleTest prints the case's
// bytes, pointers included, so the test list (ctest -N) would change from
// build to build. A file whose cases sit in its own namespace brings this in
// with `using ovhl7::test::PrintTo;` there, where GoogleTest's lookup finds it.
template <NamedCase T> void PrintTo(const T& c, std::ostream* os)
{
    *os << std::string_view(c.name);
}

// Names the instances of a parameterised test after their cases:
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::Values(...), CaseName());
struct CaseName
{
    template <NamedCase T> std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return std::string(info.param.name);
    }
};

} // namespace ovhl7::test
