// What table-driven tests share: a name for each case from its `what`, and
// a check that a message mentions every word a case expects of it.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// Test names from the `what` of table cases.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Every word must appear in the message (case-sensitive).
inline ::testing::AssertionResult MentionsAll(const std::string& message,
                                              const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (message.find(w) == std::string::npos)
            return ::testing::AssertionFailure() << "'" << message << "' does not mention '" << w << "'";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
