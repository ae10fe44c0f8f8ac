// The application's resources through the running server: spectra as JSON read by Python's
// strict parser, interpreter results that stay one script whatever their text, interpreter
// procedures of remote callers, and the requests that blacklist their sender.
#include "media/server/http_app.h"
#include "media/server/audio_stream_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "http_test_support.h"
#include "script/interpreter_context.h"
#include "util/memory.h"

namespace http_app_test {

using http_test::ServerFixture;

namespace {

// Sends requests to the running server and checks both the answers and the state they leave
// behind, such as the blacklist, the listener count and the stream log. The fixture adds the
// interpreter and a spectrum buffer to the server fixture; tests fill the buffer with Append and
// then ask for it over HTTP. Short requests go through Exchange as raw text, while Python clients
// fetch and parse the JSON. Options, export cap and clock are globals, so a test that changes one
// affects the requests that follow it.
std::string BodyOf(const std::string& answer)
{
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? "" : answer.substr(at + 4);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HttpApp : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        CLI_Init();
        ASSERT_TRUE(SpectrumBuffer.Init(1 << 20, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false));
    }
    void TearDown() override
    {
        // Sets the buffer back to a small size, because the long export test enlarges it to more
        // than 60 MB that later tests would otherwise keep.
        SpectrumBuffer.Init(1 << 16, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false);
        // The interpreter goes before the server fixture, in the reverse order of SetUp.
        CLI_Exit();
        ServerFixture::TearDown();
    }
    // Builds one spectrum whose values are the same throughout and appends it to the shared
    // buffer, so a test can recognise a spectrum in the output by its value. The spectra get
    // indices in the order of the calls.
    void Append(int type, int comps, int bins, float value)
    {
        T_SPECTRUM* s = NewSpectrum(type, comps, bins);
        s->dblUnixTime = 1.7e9;
        s->dblBinWidth_Hz = 10.0;
        s->iScaleUnit = 9;
        auto* data = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(s) + sizeof(T_SPECTRUM));
        // The number of floats depends on the type and not just on the component count: a
        // direction bin fills 8 bytes, the size of 2 floats, and a reassigned bin has 3 floats
        // although the tests pass 1 component for it.
        const int floats = type == SPECTRUM_TYPE_RDF ? 2 * bins : (type == SPECTRUM_TYPE_REASSIGNED ? 3 * bins : s->iCompsPerBin * bins);
        for (int i = 0; i < floats; ++i) data[i] = value;
        // A direction bin is a float followed by two 16-bit integers, so the plain float fill is
        // overwritten with properly built bins.
        if (type == SPECTRUM_TYPE_RDF) {
            for (int b = 0; b < bins; ++b) {
                T_RdfBin bin{value, 1234, -56};
                std::memcpy(reinterpret_cast<uint8_t*>(data) + 8 * b, &bin, 8);
            }
        }
        SpectrumBuffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    // Fetches a path with Python and prints one summary line per spectrum with its first four
    // values. Python's parser accepts NaN and Infinity by default; the parse_constant hook turns
    // them into an error, so the final "objects" line is missing if one appears. The path is
    // pasted into a Python format string, so it must not contain a quote or a percent sign.
    std::string StrictJson(const std::string& path)
    {
        return Python(R"PY(
import json, sys, urllib.request
def refuse(name):
    raise ValueError("not JSON: " + name)
body = urllib.request.urlopen("http://127.0.0.1:%s)PY" + path + R"PY(" % sys.argv[1], timeout=20).read()
data = json.loads(body, parse_constant=refuse)
for o in data:
    print(o["index"], o["type"], o["unit"], o["nbins"], o["cpb"], len(o["bins"]), o["bins"][:4])
print("objects", len(data))
)PY");
    }
};

}  // namespace

TEST_F(HttpApp, SpectraAsStrictJson)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Append(SPECTRUM_TYPE_REAL, 1, 64, 1.5f);
    Append(SPECTRUM_TYPE_REAL, 1, 64, nan);
    Append(SPECTRUM_TYPE_REAL, 2, 64, 2.0f);  // a shape the export does not know: skipped
    Append(SPECTRUM_TYPE_COMPLEX, 2, 8, inf);
    Append(SPECTRUM_TYPE_RDF, 1, 8, -3.25f);
    Append(SPECTRUM_TYPE_REASSIGNED, 1, 8, 0.5f);
    Append(SPECTRUM_TYPE_TRIPLES, 3, 8, 7.0f);
    const std::string out = StrictJson("/_fft_expt.json?i1=oldest&i2=latest");
    // Seven spectra were appended and one is skipped, which leaves six objects. The skipped one
    // keeps its index, so the complex spectrum is still number 3 and not 2.
    EXPECT_NE(out.find("objects 6"), std::string::npos) << out;
    EXPECT_NE(out.find("0 real dBfs 64 1 64 [1.5, 1.5, 1.5, 1.5]"), std::string::npos) << out;
    // JSON has no notation for NaN or infinity; such values go out as null, which Python reads as
    // None.
    EXPECT_NE(out.find("1 real dBfs 64 1 64 [None, None, None, None]"), std::string::npos) << out;
    EXPECT_NE(out.find("3 complex dBfs 8 2 16 [None, None, None, None]"), std::string::npos) << out;
    // A direction bin is listed as three numbers, level and two raw angles, so 8 bins give 24
    // values and the fourth one is the level of the next bin.
    EXPECT_NE(out.find("4 rdf dBfs 8 3 24 [-3.25, 1234, -56, -3.25]"), std::string::npos) << out;
    EXPECT_NE(out.find("5 reassigned dBfs 8 3 24 [0.5, 0.5, 0.5, 0.5]"), std::string::npos) << out;
    EXPECT_NE(out.find("6 triples dBfs 8 3 24 [7.0, 7.0, 7.0, 7.0]"), std::string::npos) << out;

    // Without a query: the latest spectrum alone.
    const std::string latest = StrictJson("/_fft_expt.json");
    EXPECT_NE(latest.find("objects 1"), std::string::npos) << latest;
    EXPECT_NE(latest.find("6 triples"), std::string::npos) << latest;
    // A frequency range: bins 10 to 20 of 10 Hz.
    const std::string range = StrictJson("/_fft_expt.json?i1=0&i2=0&f1=100&f2=50*4");
    // The limits are evaluated as expressions, 50*4 giving 200. Both ends are included, so 100 to
    // 200 Hz covers 11 bins.
    EXPECT_NE(range.find("0 real dBfs 11 1 11"), std::string::npos) << range;
    // With the limits reversed there is nothing to export, and the request is answered with an
    // error status instead of an empty array.
    const std::string answer = Exchange("GET /_fft_expt.json?i1=0&i2=0&f1=200&f2=100 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << answer;
    const std::string json = Exchange("GET /_fft_expt.json?i1=0&i2=1 HTTP/1.1\r\n\r\n");
    EXPECT_NE(json.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(json.find("\"utime\":1700000000.000000,\"index\":0,\"f1\":5.000000,\"bw\":10.000000"), std::string::npos) << json;
}

// Long exports go out a slice at a time: four of them at once leave the server answering a
// small page while they run, hold little memory, and each ends as strict JSON; one past the size
// cap says where it stopped.
TEST_F(HttpApp, LongExportsStreamWithoutHoldingTheServer)
{
    constexpr int SPECTRA = 2000;
    constexpr int BINS = 8192;
    // Room for 2016 spectra of 8192 floats plus 256 bytes each, about 66 MB. The spare 16 keep the
    // oldest ones from being pushed out, which the count check below confirms.
    ASSERT_TRUE(SpectrumBuffer.Init(static_cast<uint32_t>(SPECTRA + 16) * (BINS * 4 + 256), nullptr,
                                    SPECTRUM_TYPE_REAL, BINS, 0, false));
    for (int i = 0; i < SPECTRA; ++i) Append(SPECTRUM_TYPE_REAL, 1, BINS, -100.0f + 0.001f * static_cast<float>(i));
    ASSERT_EQ(SpectrumBuffer.GetCount(), SPECTRA);
    // A cap that keeps the test short; each answer still spans many slices.
    const int64_t savedCap = HTTPAPP_MaxExportBytes;
    HTTPAPP_MaxExportBytes = 8 << 20;
    // The baseline is taken after the buffer is filled, so the peak measures what the exports add
    // and not the spectra themselves.
    const int64_t baseline = UTL_GetAllocatedBytes();
    int64_t peak = 0;
    // Four threads fetch the full range while the main thread asks for a small page, then counts
    // how many exports have no result yet. The last element of a cut answer is a note instead of a
    // spectrum; since the export starts at index 0, its next_index has to equal the number of
    // spectra before it. The callback at the end samples the allocated memory during the run.
    const std::string out = Python(R"PY(
import json, sys, threading, time, urllib.request
port = sys.argv[1]
results = [None] * 4
def export(k):
    body = urllib.request.urlopen("http://127.0.0.1:%s/_fft_expt.json?i1=oldest&i2=latest" % port, timeout=60).read()
    results[k] = json.loads(body)
threads = [threading.Thread(target=export, args=(k,)) for k in range(4)]
for t in threads: t.start()
time.sleep(0.1)
# From a second address: the four exports are all the first address may hold at once.
import http.client
c = http.client.HTTPConnection("127.0.0.1", int(port), source_address=("127.0.0.2", 0), timeout=10)
c.request("GET", "/a.txt")
page = c.getresponse().read()
print("page", page.decode())
print("busy", sum(1 for r in results if r is None))
for t in threads: t.join()
for r in results:
    last = r[-1]
    print("objects", len(r) - 1, "first", r[0]["index"], "truncated", last.get("truncated"), "next", last.get("next_index") == len(r) - 1)
)PY", nullptr, [&] { peak = std::max(peak, UTL_GetAllocatedBytes() - baseline); });
    HTTPAPP_MaxExportBytes = savedCap;
    // The page was answered while the exports were still under way, not after them.
    EXPECT_NE(out.find("page plain text"), std::string::npos) << out;
    EXPECT_EQ(out.find("busy 0"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "first 0 truncated True next True"), 4u) << out;
    // Each answer holds about one slice in memory, not the whole text.
    EXPECT_LT(peak, 4 * (1 << 20)) << peak;

    // Within the cap, the whole range ends as one array.
    HTTPAPP_MaxExportBytes = 64 << 20;
    // Indices 10 to 29 include both ends, which makes 20 spectra. Limited to 100 Hz they are far
    // too short to meet the raised cap.
    const std::string some = StrictJson("/_fft_expt.json?i1=10&i2=29&f1=0&f2=100");
    HTTPAPP_MaxExportBytes = savedCap;
    EXPECT_NE(some.find("objects 20"), std::string::npos) << some;
    EXPECT_EQ(some.find("truncated"), std::string::npos) << some;
}

TEST_F(HttpApp, InterpreterResultsStayInsideTheirScript)
{
    HTTPSRV_Options = HTTPSRV_OPT_INTERPRETER_CALLS;
    // The plus sign is sent as %2B because a bare one can stand for a blank in a query. The
    // interpreter then sees 1+2, and the page carries the result 3.
    std::string page = BodyOf(Exchange("GET /_ifunc.html?x=1%2B2 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(page, "<html>\r\n<head>\r\n<script type=\"text/javascript\">\r\n window.parent.HandleIFunc('x','3');"
                    "\r\n</script>\r\n</head></html>\r\n");
    // A name that would end the string and a value that would end the script.
    page = BodyOf(Exchange("GET /_ifunc.html?x%27%29%3Balert%281%29%2F%2F=%22%3C%2Fscript%3E%3Cb%3E%5C%5C%22 HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(Count(page, "<script"), 1u) << page;
    EXPECT_EQ(Count(page, "</script>"), 1u) << page;
    EXPECT_NE(page.find("HandleIFunc('x\\x27);alert(1)//','\\x3C/script\\x3E\\x3Cb\\x3E\\\\');"), std::string::npos) << page;
    // An error shows its text.
    page = BodyOf(Exchange("GET /_ifunc.html?y=nosuchname HTTP/1.1\r\n\r\n"));
    EXPECT_NE(page.find("HandleIFunc('y','"), std::string::npos);
    // An empty second argument would look like a successful call with an empty result, so the
    // error text has to be there.
    EXPECT_EQ(page.find("HandleIFunc('y','')"), std::string::npos) << page;

    HTTPSRV_Options = 0;
    const std::string refused = Exchange("GET /_ifunc.html?x=1 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 401 Unauthorized", 0), 0u) << refused;
    EXPECT_EQ(BodyOf(refused), "<body><h1>401 Unauthorized</h1></body>");
}

TEST_F(HttpApp, RemoteProceduresMayNotWriteFiles)
{
    HTTPSRV_Options = HTTPSRV_OPT_INTERPRETER_CALLS;
    // The request decodes to fopen0("x"). The refusal comes inside the usual script page, so the
    // calling page gets it through HandleIProc like any other result.
    const std::string page = BodyOf(Exchange("GET /_iproc.html?fopen0(%22x%22) HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(page, "<html>\r\n<head>\r\n<script type=\"text/javascript\">\r\n window.parent.HandleIProc('"
                    "remote access denied');\r\n</script>\r\n</head></html>\r\n");
    // The refusal text alone would not prove that no file was opened, so both the working
    // directory and the server's root folder are searched for it.
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/x"));
    HTTPSRV_Options = 0;
    // With interpreter calls switched off the answer names the denied access, unlike the function
    // page, which answers with a 401 status.
    EXPECT_NE(BodyOf(Exchange("GET /_iproc.html?a=1 HTTP/1.1\r\n\r\n")).find("remote access denied"), std::string::npos);
}

TEST_F(HttpApp, HostileRequestsBlacklistTheirSender)
{
    // Each request pairs with the reason that the blacklist has to record. The upper-case CGI
    // shows that the check ignores case, and the HEAD request that it is not limited to GET.
    const struct {
        const char* request;
        const char* reason;
    } cases[] = {
        {"GET /test.php HTTP/1.1\r\n\r\n", "tried PHP"},
        {"GET /x/run.CGI HTTP/1.1\r\n\r\n", "tried CGI"},
        {"HEAD /default.asp HTTP/1.1\r\n\r\n", "tried ASP"},
        {"GET /config/x.ini HTTP/1.1\r\n\r\n", "tried 'config'"},
        {"POST /a.txt HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n", "POSTed w/o reason"},
        {"GET /a.txt HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "ContentLength in req"},
    };
    for (const auto& c : cases) {
        // Clearing the lists before each case puts the new entry into slot 0 and lets the address
        // in again; otherwise the block from the case before would refuse the request.
        HTTPSRV_ClearIPLists();
        // The sender gets no answer at all, not even an error page. It uses an address of its own,
        // so the block does not hit the other clients of the test.
        EXPECT_EQ(Exchange(c.request, "127.0.0.9"), "") << c.request;
        EXPECT_STREQ(HTTPSRV_AutoBlacklist[0].sz21Reason, c.reason) << c.request;
        EXPECT_EQ(HTTPSRV_IsAddressAllowed(HTTPSRV_AutoBlacklist[0].dwAddress), 0);
    }
    HTTPSRV_ClearIPLists();
    // The same address is served again once the lists are empty, so it was the list entry that
    // kept it out.
    EXPECT_NE(Exchange("GET /a.txt HTTP/1.1\r\n\r\n", "127.0.0.9").find("plain text"), std::string::npos);
}

TEST_F(HttpApp, AudioStreamListenersWaitForTheFeeder)
{
    STREAMSRV_ClearLog();
    const int s = Connect();
    const std::string request = "GET /_audiostream.ogg HTTP/1.1\r\n\r\n";
    const std::string answer = SendForHeader(s, request);
    // No length: the stream has no end.
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\nConnection: close\r\n\r\n");
    // The clock stands still during these calls, so however often the timer runs, the listener may
    // not be dropped as idle.
    for (int i = 0; i < 5; ++i) HTTPSRV_OnTimer(http_test::FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);
    int listeners = 0;
    T_HTTP_CONNECTION* listener = nullptr;
    // Index -1 asks for the number of listeners, and 0 for the first one. Outputs that are not
    // needed are passed as null.
    EXPECT_TRUE(HTTPAPP_GetStreamClientInfo(-1, &listeners, nullptr));
    EXPECT_EQ(listeners, 1);
    EXPECT_TRUE(HTTPAPP_GetStreamClientInfo(0, nullptr, &listener));
    EXPECT_EQ(listener, HTTPSRV_FirstConnection());
    EXPECT_EQ(HTTPAPP_GetPagesWaiting(listener), 0);
    ASSERT_GE(STREAMSRV_LogLineCount, 1);
    EXPECT_NE(std::string(STREAMSRV_LogRing[0].Text).find("Connected by 127.0.0.1:"), std::string::npos);
    EXPECT_NE(std::string(STREAMSRV_LogRing[0].Text).find(", initial headers n/a, pse wait"), std::string::npos);
    // The time stamp comes from the test clock at 1.7e9 seconds, and its 22 characters include the
    // tenths and the blank after them.
    EXPECT_EQ(std::string(STREAMSRV_LogRing[0].Text).substr(0, 22), "2023-11-14 22:13:20.0 ");
    EXPECT_TRUE(LogHas("AudioStreamServer: Connected by"));
    // Nothing arrives for a minute: the listener is let go without an error page in its stream.
    http_test::FakeNow += 61;
    HTTPSRV_OnTimer(http_test::FakeNow);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 0);
    std::string rest;
    bool closed = false;
    // The server has to keep running while the client reads, or the close would not be seen. The
    // response header went out long ago, so any error text sent now would land in the audio data;
    // the client must receive nothing more.
    ServeUntil([&] {
        rest += ReadAvailable(s, &closed);
        return closed;
    }, 50);
    close(s);
    EXPECT_EQ(rest, "");
    // Exactly two lines: one for connecting and one for leaving, with nothing logged for the timer
    // calls in between.
    ASSERT_EQ(STREAMSRV_LogLineCount, 2);
    EXPECT_NE(std::string(STREAMSRV_LogRing[1].Text).find("Disconnected from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(std::string(STREAMSRV_LogRing[1].Text).find(" Byte sent"), std::string::npos);
}

}  // namespace http_app_test
