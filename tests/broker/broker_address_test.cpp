// What every client of the line's broker reads alike: the broker's URL, a listen address, and the
// login's password file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "broker/broker_address.h"
#include "broker/password_file.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using testing::TempDir;

TEST(BrokerUrlTest, SchemesHostsAndPorts) {
    const struct {
        const char* url;
        bool tls;
        const char* host;
        int port;
    } good[] = {
        {"mqtt://broker", false, "broker", 1883},
        {"mqtt://broker:1999", false, "broker", 1999},
        {"mqtts://broker.line", true, "broker.line", 8883},
        {"mqtts://10.0.0.5:9000/", true, "10.0.0.5", 9000},
        {"mqtt://[::1]", false, "::1", 1883},
        {"mqtt://[::1]:1884", false, "::1", 1884},
    };
    for (const auto& each : good) {
        const auto broker = ParseBrokerUrl(each.url);
        // Fatal on failure, because the checks below dereference the result.
        ASSERT_TRUE(broker) << each.url << ": " << broker.error();
        EXPECT_EQ(broker->tls, each.tls) << each.url;
        EXPECT_EQ(broker->host, each.host) << each.url;
        EXPECT_EQ(broker->port, each.port) << each.url;
    }
    // Near misses of the accepted forms: port 0 and 65536 lie just outside the valid range, and an
    // IPv6 host without its closing bracket, or with no brackets, is refused.
    for (const char* bad :
         {"broker:1883", "http://broker", "mqtt://", "mqtt://:1883", "mqtt://broker:0",
          "mqtt://broker:65536", "mqtt://broker:x", "mqtt://broker:", "mqtt://::1", "mqtt://[::1",
          "mqtt://u@broker", "mqtt://broker/path"}) {
        const auto refused = ParseBrokerUrl(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().find(bad), std::string::npos) << "the caller names the URL";
    }
    // The name puts back what parsing took off or filled in: the brackets and the default port.
    EXPECT_EQ(BrokerName(*ParseBrokerUrl("mqtts://[::1]")), "mqtts://[::1]:8883");
}

// With -1 and 0 as the last arguments, port 0 is accepted while an address without a port, or
// without a host, is refused.
TEST(BrokerUrlTest, AListenAddressNeedsItsPortAndTakesZero) {
    const auto any = ParseHostPort("127.0.0.1:0", -1, 0);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->port, 0);
    EXPECT_EQ(ParseHostPort("[::]:8080", -1, 0)->host, "::");
    EXPECT_FALSE(ParseHostPort("127.0.0.1", -1, 0));
    EXPECT_FALSE(ParseHostPort(":8080", -1, 0));
}

TEST(PasswordFileTest, TheFirstLineAloneAndEveryRefusalWithoutTheBytes) {
    TempDir dir;
    const struct {
        const char* name;
        const char* bytes;
        const char* password;
    } taken[] = {
        {"one line", "sesame\n", "sesame"},
        {"no line end", "sesame", "sesame"},
        {"a CRLF line end", "sesame\r\nsecond\r\n", "sesame"},
        {"more lines", "sesame\nsecond line\n", "sesame"},
        {"spaces kept", " se same \n", " se same "},
    };
    for (const auto& each : taken) {
        // Owner-only mode is what lets the loop expect no warning; the 0644 file at the end
        // expects one.
        const std::string path = dir.Write(each.name, each.bytes);
        ::chmod(path.c_str(), 0600);
        const auto read = ReadPasswordFile(path);
        ASSERT_TRUE(read) << each.name << ": " << read.error();
        EXPECT_EQ(read->password, each.password) << each.name;
        EXPECT_FALSE(read->warning) << each.name;
    }
    // Nothing ever writes to this FIFO, so a reader that opened it in blocking mode would hang the
    // test instead of refusing.
    const std::string fifo = dir.PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 71687 bytes that begin with the word searched for below, so an error quoting the contents
    // would be caught.
    const std::string secret = "sesame-" + std::string(70 * 1024, 'x');
    // The file names avoid "sesame", since each error must contain the path but not that word.
    for (const std::string& refused :
         {dir.Write("empty", ""), dir.Write("empty first line", "\nsesame\n"),
          dir.Write("too large", secret), dir.PathOf("missing"), fifo, dir.Path().string()}) {
        const auto read = ReadPasswordFile(refused);
        ASSERT_FALSE(read) << refused;
        EXPECT_NE(read.error().find(refused), std::string::npos) << read.error();
        EXPECT_EQ(read.error().find("sesame"), std::string::npos) << read.error();
    }
    // Loose permissions do not refuse the file: the read succeeds and carries a warning, which
    // must not quote the password either.
    const std::string shared = dir.Write("shared", "sesame\n");
    ::chmod(shared.c_str(), 0644);
    const auto read = ReadPasswordFile(shared);
    ASSERT_TRUE(read && read->warning);
    EXPECT_NE(read->warning->find("can be read by others"), std::string::npos);
    EXPECT_EQ(read->warning->find("sesame"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
