// The request parser: fields of a parsed request, query decoding, keyword tables, header
// lookups, the file path in the page folder, and the requests it answers itself.
#include "media/server/http_request_parser.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "support/test_support.h"
#include "util/memory.h"

namespace http_request_parser_test {

namespace {

// Runs the parser without a server loop: each test gets a connection record on one end of a socket
// pair, Parse hands it the request text directly, and Answer reads from the other end whatever the
// parser sent back.
class RequestParser : public ::testing::Test {
protected:
    // Tests also call this in mid-run to get a fresh record after the parser has closed the old
    // one. It overwrites pair_ and c_, so a test that does this closes its old pair_[1] first; the
    // old record stays listed until TearDown.
    void SetUp() override
    {
        UTL_Init();
        std::snprintf(params_.sz255RootDir, sizeof params_.sz255RootDir, "%s", dir_.path().c_str());
        HTTPSRV_SetConnectionParams(&params_);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
        c_ = HTTPSRV_NewConnection(pair_[0], nullptr);
        ASSERT_NE(c_, nullptr);
    }
    // Every record a test made goes, also those of earlier SetUp calls that the parser answered
    // but left in the list: the server tests that run later count connections from zero.
    void TearDown() override
    {
        // The sockets are closed while the records can still be walked; freeing the list first
        // would lose the descriptors. A negative iSocket means there is nothing to close.
        for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr; c = HTTPSRV_NextConnection(c)) {
            if (c->iSocket >= 0) close(c->iSocket);
        }
        HTTPSRV_FreeAllConnections();
        close(pair_[1]);
    }
    // Parses the request; 1 when the parser answered and closed it.
    int Parse(const std::string& request)
    {
        // The copy ends at the first zero byte and at the buffer's size, while the length comes
        // from the whole string. A request given here must therefore fit the buffer and contain no
        // zero byte.
        std::snprintf(c_->RequestHeader, sizeof c_->RequestHeader, "%s", request.c_str());
        c_->iRequestHeaderLength = static_cast<int32_t>(request.size());
        return HTTPSRV_ParseRequest(c_, c_->RequestHeader, c_->iRequestHeaderLength);
    }
    // What the parser wrote is already in the socket when Parse returns, so one read without
    // waiting is enough. No answer, or a closed peer, gives an empty string instead of a hanging
    // test.
    std::string Answer()
    {
        char buffer[1024];
        const ssize_t n = recv(pair_[1], buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

    test_support::TempDir dir_;
    T_HTTP_SERVER_PARAMS params_{};
    int pair_[2] = {-1, -1};
    T_HTTP_CONNECTION* c_ = nullptr;
};

}  // namespace

TEST_F(RequestParser, QueryPairsAreDecoded)
{
    ASSERT_EQ(Parse("GET /x.txt?a=1&b=%41+c HTTP/1.1\r\nHost: h\r\n\r\n"), 0);
    EXPECT_STREQ(c_->sz511UrlPath, "/x.txt");
    EXPECT_EQ(c_->iMethod, HTTP_METHOD_GET);
    EXPECT_EQ(c_->iQueryParamCount, 2);
    EXPECT_STREQ(HTTPSRV_GetQueryName(c_, 0), "a");
    EXPECT_STREQ(HTTPSRV_GetQueryValue(c_, 0), "1");
    EXPECT_STREQ(HTTPSRV_GetQueryName(c_, 1), "b");
    // In a value %41 becomes A and a plus sign becomes a blank.
    EXPECT_STREQ(HTTPSRV_GetQueryValue(c_, 1), "A c");
    // An index past the last pair gives a null pointer, not an empty string, so callers can tell a
    // missing pair from an empty value.
    EXPECT_EQ(HTTPSRV_GetQueryValue(c_, 2), nullptr);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/x.txt");
    EXPECT_EQ(c_->iContentKind, HTTP_KIND_TEXT);
    EXPECT_EQ(c_->dwAcceptedTypes, HTTP_ACCEPT_ALL);
    // Without a Content-Length header the length is -1, which keeps it apart from a stated length
    // of 0.
    EXPECT_EQ(c_->iContentLength, -1);
}

TEST_F(RequestParser, QueryDecodingEdgeCases)
{
    ASSERT_EQ(Parse("GET /q?x=%zz%4a%4&y=1#frag&z=2 HTTP/1.1\r\n\r\n"), 0);
    // A percent sign without two hex digits after it is dropped and the text behind it kept: %zz
    // gives zz, %4a gives J, and the %4 cut short by the ampersand gives 4.
    EXPECT_STREQ(HTTPSRV_GetQueryValue(c_, 0), "zzJ4");
    EXPECT_STREQ(HTTPSRV_GetQueryValue(c_, 1), "1");
    // The fragment ends the query at the number sign, so z=2 behind it is not counted as a third
    // pair.
    EXPECT_EQ(c_->iQueryParamCount, 2);
    const std::string longQuery = "GET /q?v=" + std::string(400, 'w') + " HTTP/1.1\r\n\r\n";
    ASSERT_EQ(Parse(longQuery), 0);
    // An overlong value is cut, not refused: of the 400 letters 251 remain, and the request still
    // parses.
    EXPECT_EQ(std::strlen(HTTPSRV_GetQueryValue(c_, 0)), 251u);
}

TEST_F(RequestParser, HeaderValuesTheServerActsOn)
{
    ASSERT_EQ(Parse("GET /ws HTTP/1.1\r\nconnection: keep-alive, Upgrade\r\nUpgrade: WebSocket\r\n"
                    "content-length: 12\r\nUser-Agent: Mozilla/5.0 (Linux; Android 13) Mobile\r\n"
                    "Accept: text/html, image/*\r\nSec-WebSocket-Key: abc \r\n\r\n"),
              0);
    // Header names match in either case, and one Connection line with two options sets both bits.
    EXPECT_EQ(c_->dwConnectionOptions, HTTP_CONN_KEEP_ALIVE | HTTP_CONN_UPGRADE);
    EXPECT_EQ(c_->dwUpgradeProtocols, HTTP_UPGRADE_WEBSOCKET);
    EXPECT_EQ(c_->iContentLength, 12);
    EXPECT_EQ(c_->iMobileClient, 1);
    EXPECT_EQ(c_->dwAcceptedTypes, 0x8u | 0x10u);
    char value[8];
    EXPECT_EQ(HTTPSRV_GetRequestHeader(c_, "sec-websocket-key", value, sizeof value), 1);
    // The blank after the colon is skipped, but the one before the line end stays in the value. A
    // caller that needs the bare key has to trim it.
    EXPECT_STREQ(value, "abc ");
    // The start of a header's name is no match; the whole name has to agree.
    EXPECT_EQ(HTTPSRV_GetRequestHeader(c_, "Sec-WebSocket", nullptr, 0), 0);
    // A buffer that is too small still counts as found: four bytes take three letters of WebSocket
    // and the closing zero.
    EXPECT_EQ(HTTPSRV_GetRequestHeader(c_, "Upgrade", value, 4), 1);
    EXPECT_STREQ(value, "Web");
}

TEST_F(RequestParser, IndexFilesInTheirOrder)
{
    // The index files are created from the lowest rank to the highest, so each new one has to
    // displace the one before: html goes before wrx, and wrx before htm. With none present the
    // path still names index.htm.
    ASSERT_EQ(Parse("GET / HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/index.htm");
    test_support::WriteFile(dir_.file("index.wrx"), "t");
    ASSERT_EQ(Parse("GET / HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/index.wrx");
    EXPECT_EQ(c_->iContentKind, HTTP_KIND_WRX);
    test_support::WriteFile(dir_.file("index.html"), "h");
    ASSERT_EQ(Parse("GET / HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/index.html");
}

TEST_F(RequestParser, ARootWrittenWithBackslashesNamesTheSameFolder)
{
    std::string root = dir_.path() + "\\";
    // The root now has backslashes throughout and one at its end. The path built from it must come
    // out with forward slashes and a single separator before x.txt.
    std::replace(root.begin(), root.end(), '/', '\\');
    std::snprintf(params_.sz255RootDir, sizeof params_.sz255RootDir, "%s", root.c_str());
    ASSERT_EQ(Parse("GET /x.txt HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/x.txt");
}

TEST_F(RequestParser, PathsStayInsideTheRoot)
{
    // A target without a leading slash gets one, so it cannot run together with the name of the
    // root folder.
    ASSERT_EQ(Parse("GET cd HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/cd");
    // A path of one character names the index page, as "/" does.
    ASSERT_EQ(Parse("GET c HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/index.htm");
    // Quotes let a target contain a blank, which would otherwise end it; they are not part of the
    // path.
    ASSERT_EQ(Parse("GET \"/quoted name.txt\" HTTP/1.1\r\n\r\n"), 0);
    EXPECT_STREQ(c_->sz511UrlPath, "/quoted name.txt");
    ASSERT_EQ(Parse("GET /a\\b.txt HTTP/1.1\r\n\r\n"), 0);
    EXPECT_EQ(c_->sz511FilePath, dir_.path() + "/a/b.txt");
    // The check looks for a segment of exactly two dots, after either kind of slash and also at
    // the start or end. It does not resolve the path: /a/../b would stay inside the root and is
    // reported all the same. Dots within a longer segment, or three of them, are an ordinary name.
    EXPECT_TRUE(HTTPSRV_PathLeavesRoot("/a/../b"));
    EXPECT_TRUE(HTTPSRV_PathLeavesRoot("..\\b"));
    EXPECT_TRUE(HTTPSRV_PathLeavesRoot("/a/.."));
    EXPECT_FALSE(HTTPSRV_PathLeavesRoot("/a..b/c"));
    EXPECT_FALSE(HTTPSRV_PathLeavesRoot("/.../c"));
}

TEST_F(RequestParser, ParentSegmentIsRefusedForEveryMethod)
{
    for (const char* method : {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS"}) {
        // The parser closes the connection it answers, so every method needs a new pair and
        // record.
        SetUp();
        EXPECT_EQ(Parse(std::string(method) + " /a/../b HTTP/1.1\r\n\r\n"), 1) << method;
        EXPECT_EQ(Answer().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << method;
        close(pair_[1]);
    }
    // The loop has closed its last pair_[1]. A new pair gives TearDown an open descriptor to
    // close, instead of a number that is already closed or in use elsewhere.
    SetUp();
}

TEST_F(RequestParser, UnknownMethodAndMultipartAreAnsweredAtOnce)
{
    EXPECT_EQ(Parse("PATCH /x HTTP/1.1\r\n\r\n"), 1);
    EXPECT_EQ(Answer().rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u);
    close(pair_[1]);
    SetUp();
    // A multipart PUT is turned down with 501 even though its body is complete; the same type
    // without a boundary, further down, is a malformed request and gets 400.
    const std::string multipart =
        "PUT /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"C:\\dir\\long name.text\"\r\n"
        "\r\nDATA\r\n--XyZ--\r\n";
    EXPECT_EQ(Parse(multipart), 1);
    EXPECT_EQ(Answer().rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u);
    close(pair_[1]);
    SetUp();
    EXPECT_EQ(Parse("PUT /up HTTP/1.1\r\nContent-Type: multipart/form-data\r\n\r\n"), 1);
    EXPECT_EQ(Answer().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
}

TEST_F(RequestParser, MultipartPartsAndFileNames)
{
    T_HTTP_MULTIPART m;
    HTTPSRV_InitMultipart(&m);
    // The multipart parser is fed the request from its first line, since it takes the boundary
    // from the Content-Type header itself.
    const std::string body =
        "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"b0\"\r\n\r\n"
        "--b0\r\nContent-Disposition: form-data; name=\"a\"; filename=\"first file.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\nhello\r\n--b0\r\n"
        "Content-Disposition: form-data; name=\"b\"; filename=/x/y/second.jpeg\r\n\r\n"
        "\x01\x02\x03\r\n--b0--\r\n";
    // Fed in pieces of every size, the parser finds the same parts.
    for (size_t piece : {body.size(), size_t{1}, size_t{7}, size_t{64}}) {
        // Progress is kept both in m and in the connection record, so both are cleared before each
        // round; names left from the round before would hide a failure.
        std::memset(c_->UploadFileNames, 0, sizeof c_->UploadFileNames);
        c_->iUploadFileCount = 0;
        c_->iUploadBodyEnded = 0;
        HTTPSRV_InitMultipart(&m);
        for (size_t i = 0; i < body.size(); i += piece) {
            // Every piece returns 1, also those that arrive before the content type is known. With
            // pieces of one byte, each line end and boundary is split between calls.
            ASSERT_EQ(HTTPSRV_ParseMultipart(c_, &m, body.data() + i,
                                             static_cast<int>(std::min(piece, body.size() - i))),
                      1)
                << piece;
        }
        EXPECT_EQ(m.iRequestContentType, HTTP_CONTENT_MULTIPART_FORM_DATA);
        // Stored names are shortened to eight characters and a three-letter extension, with blanks
        // as underscores: "first file.txt" becomes first_fi.txt. The second name has no quotes,
        // loses its folders, and jpeg becomes jpe.
        EXPECT_STREQ(c_->UploadFileNames[0], "first_fi.txt") << piece;
        EXPECT_STREQ(c_->UploadFileNames[1], "second.jpe") << piece;
        EXPECT_EQ(c_->iUploadBodyEnded, 1) << piece;
    }
    HTTPSRV_InitMultipart(&m);
    const std::string noBoundary = "POST / HTTP/1.1\r\nContent-Type: text/plain\r\n\r\nx";
    EXPECT_EQ(HTTPSRV_ParseMultipart(c_, &m, noBoundary.data(), static_cast<int>(noBoundary.size())), 0);
}

// A boundary may end anywhere in the parser's window, also in its last bytes while more
// input waits; every such body must be read to its end. Run in a child with an alarm, so
// that a parser that no longer moves fails the test instead of hanging the program.
TEST_F(RequestParser, BoundaryAtEveryWindowPositionEnds)
{
    const std::string header = "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n";
    // A child stopped by the alarm ends by a signal, not with exit code 0, so a hang counts as a
    // failure. What the child changes in c_ does not reach the parent; only the exit code does.
    EXPECT_EXIT(
        {
            alarm(10);
            int failures = 0;
            for (int fill = 990; fill <= 1040; ++fill) {
                // Each fill moves the first boundary on by one byte. The filler stands before that
                // boundary, so the parser has to pass over it and still recognise the part that
                // follows.
                const std::string body = header + std::string(static_cast<size_t>(fill), 'x') + "\r\n--B" +
                                         "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nDATA\r\n--B--\r\n";
                for (size_t piece : {body.size(), size_t{1}, size_t{5}, size_t{64}}) {
                    T_HTTP_MULTIPART m;
                    HTTPSRV_InitMultipart(&m);
                    // Cleared for each body, since a 1 left by the previous one would pass for
                    // success.
                    c_->iUploadBodyEnded = 0;
                    for (size_t i = 0; i < body.size(); i += piece) {
                        HTTPSRV_ParseMultipart(c_, &m, body.data() + i,
                                               static_cast<int>(std::min(piece, body.size() - i)));
                    }
                    if (c_->iUploadBodyEnded != 1) ++failures;
                }
            }
            // Straight out: the child's leak check would report what earlier tests hold.
            _exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HttpKeywords, LookupsListsAndNames)
{
    const char* text = "POST /x";
    const char* cursor = text;
    EXPECT_EQ(HTTPSRV_LookupKeyword(&cursor, HTTP_Methods), HTTP_METHOD_POST);
    // The cursor moves past the four letters and the blank behind them, ready for the target.
    EXPECT_EQ(cursor, text + 5);
    cursor = "post /x";
    EXPECT_EQ(HTTPSRV_LookupKeyword(&cursor, HTTP_Methods), 0);
    cursor = "post /x";
    EXPECT_EQ(HTTPSRV_LookupKeywordNoCase(&cursor, HTTP_Methods), HTTP_METHOD_POST);
    cursor = "\"keep-alive\",x";
    EXPECT_EQ(HTTPSRV_LookupKeyword(&cursor, HTTP_ConnectionOptions), 1);
    EXPECT_STREQ(cursor, ",x");
    cursor = "\"keep\"";
    // A word that is only the beginning of a keyword does not match, in quotes or without.
    EXPECT_EQ(HTTPSRV_LookupKeyword(&cursor, HTTP_ConnectionOptions), 0);
    EXPECT_STREQ(HTTPSRV_KeywordName(4, HTTP_ConnectionOptions), "Upgrade");
    // An unknown value gives an empty string, so the result can be printed without a null check.
    EXPECT_STREQ(HTTPSRV_KeywordName(99, HTTP_ConnectionOptions), "");
    // The list's values are combined: keep-alive is 1 and close is 2, which makes 3.
    EXPECT_EQ(HTTPSRV_ParseKeywordList("keep-alive,  close\r\nX", HTTP_ConnectionOptions), 3);
    EXPECT_EQ(HTTPSRV_ParseAcceptList("*/*"), 0xFFFFFF);
    EXPECT_EQ(HTTPSRV_ParseAcceptList("application/json, text/plain"), 0x2000 | 0x2);
    cursor = "text/html; charset=ISO-8859-1";
    // The word ends at the semicolon, so parameters do not disturb the match. These codes are not
    // the Accept bits: text/html is 4 here, a bit that is absent from the 0x8 | 0x10 of the Accept
    // header tested above.
    EXPECT_EQ(HTTPSRV_LookupKeyword(&cursor, HTTP_ContentTypes), 0x4);
}

TEST(HttpKeywords, FileKindsShortNamesAndUrlDecoding)
{
    // Extensions match with or without the dot and in either case. The kinds html and wrx share
    // one content type, so a kind cannot be recovered from its type; an unknown extension is kind
    // 0 and is sent as plain bytes.
    const struct {
        const char* ext;
        int kind;
        const char* type;
    } kinds[] = {{".HTM", 1, "text/html"},  {"html", 1, "text/html"}, {".txt", 2, "text/plain"},
                 {".css", 4, "text/css"},   {".wrx", 8, "text/html"}, {".jpg", 16, "image/jpeg"},
                 {".oga", 32, "audio/ogg"}, {".js", 64, "application/javascript"},
                 {".json", 128, "application/json"}, {".bin", 0, "application/octet-stream"}};
    for (const auto& k : kinds) {
        EXPECT_EQ(HTTPSRV_FileKind(k.ext), k.kind) << k.ext;
        EXPECT_STREQ(HTTPSRV_ContentTypeOfKind(k.kind), k.type) << k.ext;
    }
    char name[64] = "C:\\up loads/very long name.html";
    // The name is rewritten in place. Everything up to the last slash of either kind goes, then
    // "very long name" is cut to eight characters and html to three.
    HTTPSRV_ShortFileName(name);
    EXPECT_STREQ(name, "very_lon.htm");
    char decoded[16];
    // The result counts the source characters consumed, not those written: a%20b+c is 7 long and
    // decodes to 5. Decoding stops before the ampersand.
    EXPECT_EQ(HTTPSRV_UrlDecode("a%20b+c&rest", decoded, sizeof decoded, '&', '#'), 7);
    EXPECT_STREQ(decoded, "a b c");
    // With room for three characters and the closing zero the text is cut, but the count still
    // covers all six, so a caller can step over the whole value.
    EXPECT_EQ(HTTPSRV_UrlDecode("abcdef", decoded, 4, '&', '#'), 6);
    EXPECT_STREQ(decoded, "abc");
}

}  // namespace http_request_parser_test
