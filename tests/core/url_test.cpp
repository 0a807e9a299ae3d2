// SPDX-License-Identifier: Apache-2.0
// Copyright The Larkspur developers
#include <gtest/gtest.h>

#include <cstdint>

#include "scan/scan.h"
#include "sitemap/url.h"

using namespace larkspur;

TEST(EscapeXml, PredefinedEntitiesOnce)
{
    EXPECT_EQ(EscapeXml("R&D's \"<b>\""), "R&amp;D&apos;s &quot;&lt;b&gt;&quot;");
    EXPECT_EQ(EscapeXml("&amp;"), "&amp;amp;");
    EXPECT_EQ(EscapeXml("plain/path.html"), "plain/path.html");
}

struct SegmentCase {
    const char* name;
    std::string raw;
    const char* escaped;
};

class EscapeSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(EscapeSegment, Escapes)
{
    EXPECT_EQ(EscapePathSegment(GetParam().raw), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapeSegment,
    testing::Values(SegmentCase{"space", "a b.htm", "a%20b.htm"},
                    SegmentCase{"unreserved_and_subdelims_kept", "A-z_0.~!$&'()*+,;=:@", "A-z_0.~!$&'()*+,;=:@"},
                    SegmentCase{"hash_and_query", "a#b?c", "a%23b%3Fc"},
                    SegmentCase{"percent", "100%", "100%25"},
                    SegmentCase{"brackets_and_backslash", "[x]\\y", "%5Bx%5D%5Cy"},
                    SegmentCase{"utf8_bytes_upper_hex", "caf\xC3\xA9", "caf%C3%A9"},
                    SegmentCase{"control_bytes", std::string("a\nb\tc\0d", 7), "a%0Ab%09c%00d"},
                    SegmentCase{"quote_and_angle", "\"<>", "%22%3C%3E"},
                    SegmentCase{"slash_is_data_here", "a/b", "a%2Fb"}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

struct BaseCase {
    const char* name;
    const char* url;
    const char* base;  // nullptr: invalid
};

class BaseUrl : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseUrl, Normalizes)
{
    std::string base;
    const int result = NormalizeBaseUrl(GetParam().url, base);
    if (!GetParam().base) {
        EXPECT_EQ(result, -1) << base;
    } else {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(base, GetParam().base);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, BaseUrl,
    testing::Values(BaseCase{"host_only", "http://example.com", "http://example.com/"},
                    BaseCase{"scheme_and_host_lowered", "HTTPS://User.Example.IO/Project", "https://user.example.io/Project/"},
                    BaseCase{"path_kept_as_site_root", "https://user.example.io/project/", "https://user.example.io/project/"},
                    BaseCase{"port_kept", "http://Host:8080/x", "http://host:8080/x/"},
                    BaseCase{"user_name_refused", "http://Me@Host:8080/x", nullptr},
                    BaseCase{"password_refused", "https://admin:s3cret@staging.example.com", nullptr},
                    BaseCase{"empty_user_info_refused", "https://@example.com/", nullptr},
                    BaseCase{"idn_host_to_ascii", "https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/"},
                    BaseCase{"idn_host_mapped_with_port_and_path", "HTTP://B\xC3\xBC" "cher.Example:81/\xC3\xBC",
                             "http://xn--bcher-kva.example:81/%C3%BC/"},
                    BaseCase{"idn_host_not_utf8_refused", "https://b\xFC" "cher.example/", nullptr},
                    BaseCase{"idn_fullwidth_slash_refused", "https://evil.example\xEF\xBC\x8F" "x.example/", nullptr},
                    BaseCase{"idn_user_info_refused", "https://\xC3\xBC@example.com/", nullptr},
                    BaseCase{"existing_escapes_kept", "http://h/a%20b/", "http://h/a%20b/"},
                    BaseCase{"unsafe_bytes_escaped", "http://h/a b/%zz/", "http://h/a%20b/%25zz/"},
                    BaseCase{"query_and_fragment_dropped", "http://h/docs/?lang=en#top", "http://h/docs/"},
                    BaseCase{"surrounding_spaces_trimmed", "  http://h/  ", "http://h/"},
                    BaseCase{"ipv6_host", "http://[::1]:80/", "http://[::1]:80/"},
                    BaseCase{"relative_refused", "example.com/site", nullptr},
                    BaseCase{"other_scheme_refused", "ftp://example.com/", nullptr},
                    BaseCase{"no_host_refused", "http:///path", nullptr},
                    BaseCase{"space_in_host_refused", "http://exa mple.com/", nullptr},
                    BaseCase{"bad_port_refused", "http://h:8x/", nullptr},
                    BaseCase{"port_past_65535_refused", "https://e.com:99999", nullptr},
                    BaseCase{"port_zero_refused", "https://e.com:0/", nullptr},
                    BaseCase{"hyphen_at_label_end_refused", "https://-a-.com", nullptr},
                    BaseCase{"empty_label_refused", "https://a..b", nullptr},
                    BaseCase{"escape_in_host_refused", "https://ex%41mple.com", nullptr},
                    BaseCase{"underscore_in_host_refused", "https://a_b.example", nullptr},
                    BaseCase{"label_of_64_refused", "https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example", nullptr},
                    BaseCase{"bad_punycode_refused", "https://xn--zz.example", nullptr},
                    BaseCase{"punycode_kept", "https://XN--bcher-kva.example", "https://xn--bcher-kva.example/"},
                    BaseCase{"ipv4_kept", "http://192.0.2.1:8080", "http://192.0.2.1:8080/"},
                    BaseCase{"number_as_last_label_refused", "http://192.0.2.300/", nullptr},
                    BaseCase{"empty_refused", "", nullptr}),
    [](const testing::TestParamInfo<BaseCase>& info) { return info.param.name; });

TEST(PageUrls, BasePathPlusEscapedSegmentsThenXml)
{
    const FileEntry root(nullptr, ".", 0, EntryType::Directory);
    const FileEntry docs(&root, "R&D docs", 0, EntryType::Directory);
    const FileEntry page(&docs, "a b's.htm", 0, EntryType::File);

    std::string base;
    ASSERT_EQ(NormalizeBaseUrl("https://user.example.io/project", base), 0);
    PageUrls urls(base);
    std::string url, xml;
    ASSERT_TRUE(urls.make(page, page.name(), url, xml));
    EXPECT_EQ(url, "https://user.example.io/project/R&D%20docs/a%20b's.htm");
    EXPECT_EQ(xml, "https://user.example.io/project/R&amp;D%20docs/a%20b&apos;s.htm");
    EXPECT_EQ(urls.folderUrl(), "https://user.example.io/project/R&D%20docs/");

    // A URL one byte past the limit is not made.
    const std::size_t room = kMaxUrlLength - urls.folderUrl().size();
    ASSERT_TRUE(urls.make(page, std::string(room, 'x'), url, xml));
    EXPECT_EQ(url.size(), kMaxUrlLength);
    EXPECT_FALSE(urls.make(page, std::string(room + 1, 'x'), url, xml));
    EXPECT_EQ(url.size(), kMaxUrlLength);
}

TEST(FormatDate, UtcWithZeroPadding)
{
    struct Case { std::int64_t seconds; const char* date; };
    const Case cases[] = {
        {0, "1970-01-01"},
        {1141689600, "2006-03-07"},          // 7 March 2006 00:00 UTC
        {1141689600 + 86399, "2006-03-07"},  // last second of that day
        {1141689600 + 86400, "2006-03-08"},
        {951782400, "2000-02-29"},           // leap day
        {1767225599, "2025-12-31"},
        {-1, "1969-12-31"},
        // A sitemap date has four digits: other years give no date.
        {-62135596800, "0001-01-01"},
        {253402300799, "9999-12-31"},
        {-62135596801, ""},
        {253402300800, ""},
        {1000000000000, ""},
        {INT64_MIN, ""},
        {INT64_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDate(c.seconds), c.date) << c.seconds;
}
