// SPDX-License-Identifier: Apache-2.0
// Copyright The Larkspur developers
// The command line's grammar: help, usage errors (status 2) and what they
// leave behind (nothing).
#include "cli_harness.h"

#include <gtest/gtest.h>

namespace larkspur::clitest {
namespace {

TEST(Help, DocumentsEveryCommandAndOption)
{
    Sandbox box;
    for (const char* flag : {"--help", "-h"}) {
        const RunResult r = box.run({flag});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "");
        for (const char* word : {"stats", "xml|txt|csv", "csv2xml", "projects", "projects add", "projects remove",
                                 "--url", "--priority", "--changefreq", "--output", "--project", "--path",
                                 "--working-dir", "--version", "Exit status"})
            EXPECT_NE(r.out.find(word), std::string::npos) << flag << " does not mention " << word;
    }
}

TEST(Version, PrintsTheProgramAndItsVersion)
{
    Sandbox box;
    const RunResult r = box.run({"--version"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "larkspur-cli " LARKSPUR_VERSION "\n");
}

TEST(Help, WinsOverTheRestOfTheLine)
{
    Sandbox box;
    const RunResult r = box.run({"xml", "no-such-folder", "--help"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.rfind("Usage: larkspur-cli", 0), 0u);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;  // part of the text on standard error
};

void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsageError : public ::testing::TestWithParam<UsageCase> {};

// Every usage error exits 2 with a message and a hint on standard error,
// prints nothing on standard output and writes no file: not into the site,
// not into the working directory, not into the settings.
TEST_P(UsageError, ExitsTwoWithAMessageAndWritesNothing)
{
    Sandbox box;
    box.file("site/index.html");
    box.file("data/sitemap.csv", "loc,lastmod,changefreq,priority\nhttp://example.com/a.html,2006-03-07,daily,0.5\n");
    box.folder("work");
    box.folder("out");
    const auto before = box.snapshot();

    const RunResult r = box.run(GetParam().args);
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r;
    EXPECT_NE(r.err.find("Try 'larkspur-cli --help'."), std::string::npos) << r;
    EXPECT_EQ(box.snapshot(), before);
}

const UsageCase kUsageCases[] = {
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"sitemap", "site"}, "unknown command 'sitemap'"},
    {"UnknownLongOption", {"xml", "site", "--url", "https://example.com", "--verbose"}, "unknown option --verbose"},
    {"UnknownShortOption", {"xml", "site", "--url", "https://example.com", "-x"}, "unknown option -x"},
    {"UnknownShortOptionAfterAFlag", {"xml", "site", "-u", "https://example.com", "-qx"}, "unknown option -x"},
    {"ShortOptionWithoutItsValue", {"xml", "site", "-u"}, "option --url needs a value"},
    {"WorkingDirWithTwoFolders", {"working-dir", "work", "out"}, "working-dir takes at most one DIR"},
    {"OptionWithoutItsValue", {"xml", "site", "--url"}, "option --url needs a value"},
    {"OutputWithoutItsValue", {"txt", "site", "--url", "https://example.com", "--output"}, "--output needs a value"},
    {"FlagGivenAValue", {"--help=yes"}, "option --help takes no value"},
    {"StatsWithoutFolder", {"stats"}, "stats takes one FOLDER"},
    {"StatsWithTwoFolders", {"stats", "site", "out"}, "stats takes one FOLDER"},
    {"StatsWithAUrl", {"stats", "site", "--url", "https://example.com"}, "--url does not go with stats"},
    {"XmlWithoutUrl", {"xml", "site"}, "xml takes one FOLDER and --url BASE"},
    {"TxtWithoutFolder", {"txt", "--url", "https://example.com"}, "txt takes one FOLDER and --url BASE"},
    {"CsvWithTwoFolders", {"csv", "site", "out", "--url", "https://example.com"}, "csv takes one FOLDER"},
    {"XmlWithProjectAndFolder", {"xml", "site", "--project", "p", "--working-dir", "work"}, "takes no FOLDER"},
    {"XmlWithProjectAndUrl", {"xml", "--project", "p", "--url", "https://example.com", "--working-dir", "work"},
     "takes no FOLDER and no --url"},
    {"XmlWithPath", {"xml", "site", "--url", "https://example.com", "--path", "site"}, "--path does not go with xml"},
    {"PriorityAboveOne", {"xml", "site", "--url", "https://example.com", "--priority", "1.1"}, "priority must be"},
    {"PriorityWithTwoDecimals", {"xml", "site", "--url", "https://example.com", "--priority", "0.65"},
     "not '0.65'"},
    {"PriorityWithoutDecimal", {"xml", "site", "--url", "https://example.com", "--priority", "1"}, "priority must be"},
    {"PriorityWithoutLeadingZero", {"xml", "site", "--url", "https://example.com", "--priority", ".5"},
     "priority must be"},
    {"PriorityNegative", {"csv", "site", "--url", "https://example.com", "--priority", "-0.1"}, "priority must be"},
    {"PriorityEmpty", {"txt", "site", "--url", "https://example.com", "--priority="}, "priority must be"},
    {"ChangefreqCapitalised", {"xml", "site", "--url", "https://example.com", "--changefreq", "Weekly"},
     "change frequency must be"},
    {"ChangefreqUnknownWord", {"csv", "site", "--url", "https://example.com", "--changefreq", "fortnightly"},
     "not 'fortnightly'"},
    {"UrlWithoutScheme", {"xml", "site", "--url", "example.com"}, "the URL must be absolute"},
    {"UrlWithFtpScheme", {"xml", "site", "--url", "ftp://example.com/"}, "the URL must be absolute"},
    {"UrlWithoutHost", {"txt", "site", "--url", "https://"}, "the URL must be absolute"},
    {"UrlWithEmptyHostAndAPath", {"csv", "site", "--url", "http:///docs"}, "the URL must be absolute"},
    {"UrlWithSpaceInHost", {"xml", "site", "--url", "https://exa mple.com"}, "the URL must be absolute"},
    {"UrlWithBadPort", {"xml", "site", "--url", "https://example.com:80a/"}, "the URL must be absolute"},
    {"UrlEmpty", {"xml", "site", "--url="}, "the URL must be absolute"},
    {"UrlWithPassword", {"txt", "site", "--url", "https://admin:s3cret@staging.example.com"},
     "may not hold a user name or password"},
    {"UrlWithUserName", {"csv", "site", "--url", "https://admin@staging.example.com"},
     "may not hold a user name or password"},
    {"UrlWithPortPast65535", {"xml", "site", "--url", "https://example.com:99999"}, "port must be a number from 1"},
    {"UrlWithBadPunycode", {"txt", "site", "--url", "https://xn--zz.example"}, "holds 'xn--zz', which is not"},
    {"ExcludeWithALineBreak", {"txt", "site", "--url", "https://example.com", "--exclude", "a\nb"},
     "may not hold a control character"},
    {"OutputEmpty", {"xml", "site", "--url", "https://example.com", "--output", ""}, "--output needs a file name"},
    {"OutputEmptyJoined", {"txt", "site", "--url", "https://example.com", "--output="}, "--output needs a file name"},
    {"JobsZero", {"xml", "site", "--url", "https://example.com", "--jobs", "0"},
     "--jobs takes a number of threads from 1 to 64, not '0'"},
    {"JobsPastTheMost", {"stats", "site", "--jobs", "65"}, "not '65'"},
    {"JobsNotANumber", {"csv", "site", "--url", "https://example.com", "--jobs=two"}, "not 'two'"},
    {"JobsWithCsv2xml", {"csv2xml", "data/sitemap.csv", "--jobs", "2"}, "--jobs does not go with csv2xml"},
    {"Csv2xmlWithoutFile", {"csv2xml"}, "csv2xml takes one FILE.csv"},
    {"Csv2xmlWithTwoFiles", {"csv2xml", "data/sitemap.csv", "data/sitemap.csv"}, "csv2xml takes one FILE.csv"},
    {"Csv2xmlWithBadUrl", {"csv2xml", "data/sitemap.csv", "--url", "example.com"}, "the URL must be absolute"},
    {"Csv2xmlWithPassword", {"csv2xml", "data/sitemap.csv", "--url", "http://me:pw@example.com/"},
     "may not hold a user name or password"},
    {"Csv2xmlWithOutput", {"csv2xml", "data/sitemap.csv", "--output", "out/x.xml"}, "--output does not go with csv2xml"},
    {"ProjectsUnknownSubcommand", {"projects", "list-all", "--working-dir", "work"}, "unknown projects command"},
    {"ProjectsAddWithoutName", {"projects", "add", "--path", "site", "--url", "https://example.com",
                                "--working-dir", "work"}, "projects add takes NAME"},
    {"ProjectsAddWithEmptyName", {"projects", "add", "", "--path", "site", "--url", "https://example.com",
                                  "--working-dir", "work"}, "a project needs a name"},
    {"ProjectsAddWithoutPath", {"projects", "add", "p", "--url", "https://example.com", "--working-dir", "work"},
     "projects add takes NAME, --path FOLDER and --url BASE"},
    {"ProjectsAddWithoutUrl", {"projects", "add", "p", "--path", "site", "--working-dir", "work"},
     "projects add takes NAME"},
    {"ProjectsAddWithBadUrl", {"projects", "add", "p", "--path", "site", "--url", "www.example.com",
                               "--working-dir", "work"}, "the URL must be absolute"},
    {"ProjectsAddWithPassword", {"projects", "add", "p", "--path", "site", "--url", "https://admin:s3cret@example.com",
                                 "--working-dir", "work"}, "may not hold a user name or password"},
    {"ProjectsAddWithBadPriority", {"projects", "add", "p", "--path", "site", "--url", "https://example.com",
                                    "--priority", "high", "--working-dir", "work"}, "priority must be"},
    {"ProjectsAddWithBadChangefreq", {"projects", "add", "p", "--path", "site", "--url", "https://example.com",
                                      "--changefreq", "biweekly", "--working-dir", "work"},
     "change frequency must be"},
    {"ProjectsAddWithOutput", {"projects", "add", "p", "--path", "site", "--url", "https://example.com",
                               "--output", "-", "--working-dir", "work"}, "--output does not go with projects add"},
    {"ProjectsRemoveWithoutName", {"projects", "remove", "--working-dir", "work"}, "projects remove takes NAME"},
    {"ProjectsListWithUrl", {"projects", "--url", "https://example.com", "--working-dir", "work"},
     "--url does not go with projects"},
};

INSTANTIATE_TEST_SUITE_P(Cli, UsageError, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Options, LongAndShortFormsSpacedOrJoinedMeanTheSame)
{
    Sandbox box;
    box.file("site/a.html", "a", k2006March7);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--url", "https://example.com", "--output", "-"},
             {"--url=https://example.com", "--output=-"},
             {"-u", "https://example.com", "-o", "-"},
             {"-uhttps://example.com", "-o-"},
             {"-qo", "-", "-u", "https://example.com"}}) {
        std::vector<std::string> args = {"txt", "site"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = box.run(args);
        ASSERT_EQ(r.status, 0) << options[0] << ": " << r;
        EXPECT_EQ(r.out, "https://example.com/a.html\r\n") << options[0];
    }
}

// Quiet keeps what was asked for and the failure; notes, warnings and the
// "saved." lines go.
TEST(Options, QuietLeavesOnlyErrors)
{
    Sandbox box;
    box.file("site/a.html", "<meta name=robots content=noindex>", k2006March7);
    const RunResult loud = box.run({"xml", "site", "-u", "https://example.com", "--respect-robots"});
    ASSERT_EQ(loud.status, 0) << loud;
    EXPECT_NE(loud.out, "");
    EXPECT_NE(loud.err, "");
    const RunResult quiet = box.run({"xml", "site", "-u", "https://example.com", "--respect-robots", "-q"});
    ASSERT_EQ(quiet.status, 0) << quiet;
    EXPECT_EQ(quiet.out + quiet.err, "");
    const RunResult failed = box.run({"xml", "gone", "-q", "-u", "https://example.com"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "larkspur-cli: gone: No such file or directory\n");
}

TEST(Options, MayStandBeforeTheCommand)
{
    Sandbox box;
    box.file("site/a.html", "a", k2006March7);
    const RunResult r = box.run({"--url", "https://example.com", "--output", "-", "txt", "site"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "https://example.com/a.html\r\n");
}

TEST(Options, DoubleDashLetsAFolderStartWithADash)
{
    Sandbox box;
    box.file("-site/a.html", "a", k2006March7);
    const RunResult r = box.run({"txt", "--url", "https://example.com", "--output", "-", "--", "-site"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "https://example.com/a.html\r\n");
}

// --working-dir is global: a script may pass it to every command.
TEST(Options, WorkingDirIsAcceptedByEveryCommand)
{
    Sandbox box;
    box.file("site/a.html", "a", k2006March7);
    box.file("data/s.csv", "http://example.com/a.html,2006-03-07,daily,0.5\n");
    box.folder("work");
    const std::vector<std::vector<std::string>> commands = {
        {"stats", "site"},
        {"xml", "site", "--url", "https://example.com", "--output", "-"},
        {"txt", "site", "--url", "https://example.com", "--output", "-"},
        {"csv", "site", "--url", "https://example.com", "--output", "-"},
        {"csv2xml", "data/s.csv"},
        {"projects"},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--working-dir", "work"});
        const RunResult r = box.run(args);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r;
    }
}

}  // namespace
}  // namespace larkspur::clitest
