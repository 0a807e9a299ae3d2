// SPDX-License-Identifier: Apache-2.0
// Copyright The Larkspur developers
// Sitemap options on the command line: given to one run, stored with a
// project, shown, changed and overridden.
#include "cli_harness.h"

#include <gtest/gtest.h>

namespace larkspur::clitest {
namespace {

class SitemapOptionsCli : public ::testing::Test {
protected:
    SitemapOptionsCli()
    {
        box.folder("work");
        box.file("site/index.html", "x");
        box.file("site/docs/a.html", "x");
        box.file("site/drafts/b.html", "x");
        box.file("site/report.pdf", "x");
    }

    RunResult cli(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--working-dir", box.path("work")});
        return box.run(args);
    }

    Sandbox box;
};

TEST_F(SitemapOptionsCli, StoredWithTheProjectShownAndUsedCommandLineOverriding)
{
    ASSERT_EQ(cli({"projects", "add", "blog", "--path", box.path("site"), "--url", "https://example.com",
                   "--exclude", "drafts/", "--exclude", "*.bak", "--url-style", "clean"})
                  .status,
              0);
    RunResult r = cli({"projects", "show", "blog"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "name: blog\npath: " + box.path("site") + "\nurl: https://example.com\npriority: 0.6\n"
                     "changefreq: weekly\nprotocol: 0.84\nexclude: drafts/\nexclude: *.bak\n"
                     "extensions: html,htm\nurl-style: clean\nomit-hints: no\nlastmod: mtime\n"
                     "respect-robots: no\nrobots-agent: *\ncanonical-only: no\nrobots-txt: no\ngzip: no\nnewline: crlf\n");

    r = cli({"txt", "--project", "blog", "--output", "-"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "https://example.com/docs/a\r\nhttps://example.com/\r\n");

    r = cli({"txt", "--project", "blog", "--output", "-", "--url-style", "file", "--extensions", "pdf"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "https://example.com/report.pdf\r\n");

    // set changes what it is given and keeps the rest.
    ASSERT_EQ(cli({"projects", "set", "blog", "--priority", "0.9", "--omit-hints", "--exclude", "", "--newline", "lf"})
                  .status,
              0);
    r = cli({"txt", "-p", "blog", "-o", "-"});
    EXPECT_EQ(r.out, "https://example.com/docs/a\nhttps://example.com/drafts/b\nhttps://example.com/\n") << r;
    r = cli({"txt", "-p", "blog", "-o", "-", "--newline", "crlf", "--extensions", "pdf"});
    EXPECT_EQ(r.out, "https://example.com/report.pdf\r\n") << r;
    r = cli({"projects", "show", "blog"});
    EXPECT_NE(r.out.find("\nnewline: lf\n"), std::string::npos) << r;
    EXPECT_NE(r.out.find("priority: 0.9\n"), std::string::npos) << r;
    EXPECT_NE(r.out.find("exclude:\n"), std::string::npos) << r;
    EXPECT_NE(r.out.find("url-style: clean\nomit-hints: yes\n"), std::string::npos) << r;

    ASSERT_EQ(cli({"projects", "remove", "blog"}).status, 0);
    ASSERT_EQ(cli({"projects", "add", "blog", "--path", box.path("site"), "--url", "https://example.com"}).status, 0);
    r = cli({"projects", "show", "blog"});
    EXPECT_NE(r.out.find("exclude:\nextensions: html,htm\nurl-style: file\nomit-hints: no\n"), std::string::npos)
        << "a removed project's options passed to a new one: " << r;
}

// A hand-edited options file: a line without '=' is named and kept, and
// changes go on; a value no option understands is named by show, which
// prints the rest, and replaced by set.
TEST_F(SitemapOptionsCli, HandEditedOptionsAreNamedNotFatal)
{
    ASSERT_EQ(cli({"projects", "add", "blog", "--path", box.path("site"), "--url", "https://example.com"}).status, 0);
    box.file("work/sitemap-options.ini", "[blog]\nprotocol=0.85\nno equals sign\n");
    RunResult r = cli({"projects", "show", "blog"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.out.find("\nurl-style: file\n"), std::string::npos) << r;
    EXPECT_EQ(r.out.find("protocol"), std::string::npos) << r;
    EXPECT_NE(r.err.find("line 3: 'no equals sign' cannot be read"), std::string::npos) << r;
    EXPECT_NE(r.err.find("project 'blog': --protocol must be 0.84 or 0.9, not '0.85'"), std::string::npos) << r;

    ASSERT_EQ(cli({"projects", "add", "news", "--path", box.path("site"), "--url", "https://n.example", "--gzip"}).status, 0);
    ASSERT_EQ(cli({"projects", "set", "blog", "--protocol", "0.9"}).status, 0);
    r = cli({"projects", "show", "blog"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("\nprotocol: 0.9\n"), std::string::npos) << r;
    EXPECT_NE(cli({"projects", "show", "news"}).out.find("\ngzip: yes\n"), std::string::npos);
    EXPECT_NE(box.read("work/sitemap-options.ini").find("[blog]\nno equals sign\n"), std::string::npos);
}

// Options that cannot be read are not the defaults: a sitemap written with
// them would list the pages the project's exclusions leave out.
TEST_F(SitemapOptionsCli, AnOptionsFileThatCannotBeReadStopsTheProjectsSitemaps)
{
    ASSERT_EQ(cli({"projects", "add", "blog", "--path", box.path("site"), "--url", "https://example.com",
                   "--exclude", "drafts/"}).status, 0);
    box.file("work/sitemap-options.ini", box.read("work/sitemap-options.ini") + "[broken\n");
    RunResult r = cli({"txt", "--project", "blog", "--output", "-"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "") << r;
    EXPECT_NE(r.err.find("not an INI file Larkspur can read"), std::string::npos) << r;
    r = cli({"projects", "show", "blog"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out.find("exclude"), std::string::npos) << r;
}

TEST_F(SitemapOptionsCli, UsageErrors)
{
    const std::vector<std::vector<std::string>> wrong = {
        {"xml", box.path("site"), "--url", "https://e.com", "--protocol", "1.0"},
        {"xml", box.path("site"), "--url", "https://e.com", "--url-style", "pretty"},
        {"txt", box.path("site"), "--url", "https://e.com", "--newline", "cr"},
        {"xml", box.path("site"), "--url", "https://e.com", "--extensions", ","},
        {"xml", box.path("site"), "--url", "https://e.com", "--omit-hints", "--no-omit-hints"},
        {"xml", box.path("site"), "--url", "https://e.com", "--omit-hints=yes"},
        {"stats", box.path("site"), "--protocol", "0.9"},
        {"csv", box.path("site"), "--url", "https://e.com", "--output", box.path("pages.csv.gz")},
        {"projects", "show"},
        {"projects", "set"},
    };
    for (const auto& args : wrong) {
        const RunResult r = cli(args);
        EXPECT_EQ(r.status, 2) << args[0] << ' ' << args.back() << ": " << r;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(box.exists("pages.csv.gz"));  // not a plain CSV under a compressed name
    EXPECT_EQ(cli({"projects", "show", "nobody"}).status, 1);
    EXPECT_EQ(cli({"projects", "set", "nobody", "--protocol", "0.9"}).status, 1);

    // set checks a folder and URL as add does: they are stored for later runs.
    ASSERT_EQ(cli({"projects", "add", "blog", "--path", box.path("site"), "--url", "https://example.com"}).status, 0);
    EXPECT_EQ(cli({"projects", "set", "blog", "--url", "https://admin:s3cret@example.com"}).status, 2);
    EXPECT_EQ(cli({"projects", "set", "blog", "--path", "a\tb"}).status, 1);
    EXPECT_EQ(cli({"projects", "set", "blog", "--url", "https://example.com/a\nb"}).status, 1);
    EXPECT_NE(cli({"projects", "show", "blog"}).out.find("\nurl: https://example.com\n"), std::string::npos);
}

}  // namespace
}  // namespace larkspur::clitest
