// The socket module: error texts, errno mapping, own name and addresses.
#include "util/socket_module.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "util/error_history.h"

TEST(SocketModule, ErrorTextsOfKnownAndUnknownCodes)
{
    // The last two rows have no fixed text, so the number itself must appear in the result, with
    // its sign: -7 gives "code -7".
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "no error"},
        {10035, "Call of WINSOCK routine would block"},
        {10054, "Connection reset by peer"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {11001, "Host not found"},
        {11004, "valid name but no data"},
        {12345, "Other WINSOCK error, code 12345"},
        {-7, "Other WINSOCK error, code -7"},
    };
    for (const auto& c : cases) EXPECT_STREQ(WSOCK_ErrorCodeToString(c.code), c.text) << c.code;
}

TEST(SocketModule, UnknownCodesOfTwoThreadsKeepTheirOwnNumbers)
{
    // The worker copies its text into a std::string while it still runs, because the returned
    // pointer may refer to storage that ends with the thread.
    std::string other;
    std::thread worker([&] {
        const char* text = WSOCK_ErrorCodeToString(22222);
        other = text;
    });
    const char* mine = WSOCK_ErrorCodeToString(11111);
    // Joining first makes the read of other well ordered, and it means mine is compared only after
    // the other thread has built its own text.
    worker.join();
    EXPECT_STREQ(mine, "Other WINSOCK error, code 11111");
    EXPECT_EQ(other, "Other WINSOCK error, code 22222");
}

TEST(SocketModule, ErrnoValuesMapToTheirSocketCodes)
{
    // EWOULDBLOCK and EAGAIN are one value on some platforms and two on others, so both names are
    // checked.
    EXPECT_EQ(WSOCK_ErrnoToCode(0), 0);
    EXPECT_EQ(WSOCK_ErrnoToCode(EWOULDBLOCK), 10035);
    EXPECT_EQ(WSOCK_ErrnoToCode(EAGAIN), 10035);
    EXPECT_EQ(WSOCK_ErrnoToCode(EINPROGRESS), 10036);
    EXPECT_EQ(WSOCK_ErrnoToCode(EADDRINUSE), 10048);
    EXPECT_EQ(WSOCK_ErrnoToCode(ECONNRESET), 10054);
    EXPECT_EQ(WSOCK_ErrnoToCode(ETIMEDOUT), 10060);
    EXPECT_EQ(WSOCK_ErrnoToCode(ECONNREFUSED), 10061);
    EXPECT_EQ(WSOCK_ErrnoToCode(EHOSTUNREACH), 10065);
    // Every mapped code has a text of its own.
    for (int e : {EINTR, EBADF, EACCES, EINVAL, EMFILE, ENOTSOCK, EMSGSIZE, ENETDOWN, ENOBUFS,
                  ENOTCONN, EPIPE}) {
        // The fallback text begins with "Other WINSOCK error", so npos shows that the mapped code
        // has its own entry.
        EXPECT_EQ(std::string(WSOCK_ErrorCodeToString(WSOCK_ErrnoToCode(e))).find("Other"),
                  std::string::npos)
            << e;
    }
}

TEST(SocketModule, SecondInitReportsSuccessAndExitEnds)
{
    int owner = 0;
    EXPECT_TRUE(WSOCK_Init(&owner));
    // Init calls are not counted: after two of them a single WSOCK_Exit ends the module.
    EXPECT_TRUE(WSOCK_Init(&owner));
    EXPECT_TRUE(WSOCK_IsInitialised());
    WSOCK_Exit();
    EXPECT_FALSE(WSOCK_IsInitialised());
    // The module can be started again after an exit, and it is left initialised when the test
    // ends.
    EXPECT_TRUE(WSOCK_Init(&owner));
}

TEST(SocketModule, OwnHostNameAndAddresses)
{
    char name[256];
    ASSERT_TRUE(WSOCK_GetOwnHostName(name, sizeof name));
    EXPECT_GT(std::string(name).size(), 0u);

    // Sixteen bytes hold the longest dotted address, 15 characters and the terminator. The "x"
    // makes it visible that a refused index clears the buffer.
    char address[16] = "x";
    EXPECT_FALSE(GetOwnIPaddress(10, address));
    EXPECT_STREQ(address, "");
    EXPECT_FALSE(GetOwnIPaddress(-1, address));

    // The list of addresses is dotted IPv4 texts and ends before index 10.
    int count = 0;
    // The first index that fails gives the number of addresses. If all ten are in use, the check
    // below is skipped, as index 10 was already refused above.
    while (count < 10 && GetOwnIPaddress(count, address)) {
        in_addr parsed{};
        EXPECT_EQ(inet_pton(AF_INET, address, &parsed), 1) << address;
        ++count;
    }
    if (count < 10) {
        EXPECT_FALSE(GetOwnIPaddress(count, address));
        EXPECT_STREQ(address, "");
    }
}

TEST(SocketModule, ReportedErrorsGoToTheErrorHistory)
{
    T_ErrorHistoryEntry entry{};
    // Entries left by earlier code are read out first, so that the next read returns the one
    // reported here.
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    WSOCK_AppReportError("GetOwnIPaddress failed", 11001);
    ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1);
    EXPECT_EQ(entry.iLevel, DEBUG_LEVEL_ERROR);
    // The entry joins the prefix, the caller's text and the text of code 11001 in brackets; a
    // search is used so that other text around it does no harm.
    EXPECT_NE(std::string(entry.sz511Text).find("Winsock: GetOwnIPaddress failed (Host not found)"),
              std::string::npos)
        << entry.sz511Text;
}
