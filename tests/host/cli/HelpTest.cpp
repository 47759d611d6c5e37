// Every command's help tells the exit statuses, after its own notes.
#include "CliFixture.h"

namespace clitest {
namespace {

// The parameter is the whole argument list, so that commands of two words, such as settings show,
// fit beside the plain --help.
class Help : public Cli, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(Help, EndsWithTheExitStatuses) {
    const Outcome outcome = Run(GetParam());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Each part is searched for on its own, so the line breaks and spacing between them may change
    // freely; the wording within a part may not.
    for (const char* part :
         {"Exit status: 0 success; 1 an output could not be written", "2 bad input, settings or usage",
          "3 out of memory", "130 interrupted by Ctrl-C"})
        EXPECT_NE(outcome.out.find(part), std::string::npos) << "no '" << part << "' in:\n" << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"plugin", "--help"},
                                           std::vector<std::string>{"info", "--help"},
                                           std::vector<std::string>{"decode", "--help"},
                                           std::vector<std::string>{"settings", "--help"},
                                           std::vector<std::string>{"settings", "show", "--help"},
                                           std::vector<std::string>{"settings", "save", "--help"},
                                           std::vector<std::string>{"simulate", "--help"},
                                           std::vector<std::string>{"view", "--help"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& p) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so --help is dropped and the other words are joined: settings show
                             // --help becomes settingsshow, and --help alone, which leaves
                             // nothing, becomes vornak.
                             std::string name;
                             for (const std::string& word : p.param)
                                 if (word != "--help") name += word;
                             return name.empty() ? std::string("vornak") : name;
                         });

TEST_F(Cli, UsageErrorsSpeakAsVornak) {
    // The option is the last word, with no value after it.
    const Outcome outcome = Run({"decode", "--bits"});
    EXPECT_EQ(outcome.status, 2);
    // rfind from position 0 can match only at the very start, so this is a prefix test: the
    // message has to open with the command's name.
    EXPECT_EQ(outcome.err.rfind("vornak: ", 0), 0u) << outcome.err;
}

} // namespace
} // namespace clitest
