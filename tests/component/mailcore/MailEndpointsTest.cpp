/*
 * Runs tables of host text, port and security switches through smtpEndpoint and popEndpoint and
 * compares each result with one exact URL and Tls value, or with no endpoint at all. The outgoing
 * table takes the port as a number beside two switches; the incoming one has the port inside the
 * host text and adds a list of hosts allowed a clear-text login. Both hand their results to
 * expectEndpoint. The rows share no state, so one can be added or moved alone.
 */
#include "platform/mail/MailEndpoints.h"

#include <gtest/gtest.h>

using namespace nuvro::mailcore;

namespace {

// A refused text (url nullptr) gives no endpoint; any other gives exactly this URL and security.
void expectEndpoint(const std::optional<Endpoint>& endpoint, const char* url, Tls tls) {
    // The null check comes before any use of url as a string. It also means the Tls::None in a
    // refused row is a filler that is not compared.
    if (url == nullptr) {
        EXPECT_FALSE(endpoint.has_value());
        return;
    }
    // Ends only this helper when the endpoint is absent, before the optional is dereferenced; the
    // caller's loop goes on with its next row.
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->url.toStdString(), url);
    EXPECT_EQ(endpoint->tls, tls);
}

// Port 0 stands for a port not given: it becomes 465 with smtpSsl and 25 without.
struct SmtpCase {
    const char* host;
    int port;
    bool smtpSsl;
    bool startTls;
    const char* url; // nullptr: refused
    Tls tls;
};

TEST(MailEndpoints, OutgoingSecurityFollowsSwitchesAndPort) {
    // smtpSsl gives TLS from the first byte on port 465 but a required STARTTLS on 587 and 25.
    // Spaces around a host are dropped and a bare IPv6 address gets brackets, so "::1" becomes
    // "[::1]".
    const SmtpCase cases[] = {
        {"mail.example.test", 0, true, false, "smtps://mail.example.test:465/", Tls::Implicit},
        {"mail.example.test", 465, true, false, "smtps://mail.example.test:465/", Tls::Implicit},
        {"mail.example.test", 587, true, false, "smtp://mail.example.test:587/", Tls::StartRequired},
        {"mail.example.test", 25, true, false, "smtp://mail.example.test:25/", Tls::StartRequired},
        {"mail.example.test", 0, false, false, "smtp://mail.example.test:25/", Tls::None},
        {"mail.example.test", 2525, false, false, "smtp://mail.example.test:2525/", Tls::None},
        {"mail.example.test", 0, false, true, "smtp://mail.example.test:25/", Tls::StartRequired},
        {" 10.0.0.7 ", 0, false, false, "smtp://10.0.0.7:25/", Tls::None},
        {"::1", 465, true, false, "smtps://[::1]:465/", Tls::Implicit},
        {"", 25, false, false, nullptr, Tls::None},
        {"evil.test/?x", 25, false, false, nullptr, Tls::None},
        {"user:pw@evil.test", 25, false, false, nullptr, Tls::None},
        {"mail.example.test", 70000, false, false, nullptr, Tls::None},
        {"mail.example.test", -1, true, false, nullptr, Tls::None},
    };
    for (const SmtpCase& c : cases) {
        // Failures are reported from lines inside expectEndpoint, the same for every row, so the
        // trace has to name the row.
        SCOPED_TRACE(testing::Message()
                     << c.host << " port " << c.port << " ssl " << c.smtpSsl << " starttls " << c.startTls);
        const auto endpoint = smtpEndpoint(QString::fromUtf8(c.host), c.port, c.smtpSsl, c.startTls);
        expectEndpoint(endpoint, c.url, c.tls);
    }
}

struct PopCase {
    const char* hostAndPort;
    const char* url; // nullptr: refused
    Tls tls;
    // Left out, the list is empty and no host may log in in clear text.
    QStringList plainLoginHosts = {};
};

TEST(MailEndpoints, IncomingHostAndPortText) {
    const PopCase cases[] = {
        {"pop.example.test", "pop3://pop.example.test:110/", Tls::StartRequired},
        {"pop.example.test:995", "pop3s://pop.example.test:995/", Tls::Implicit},
        {"pop.example.test:1110", "pop3://pop.example.test:1110/", Tls::StartRequired},
        {"[::1]:995", "pop3s://[::1]:995/", Tls::Implicit},
        {"::1", "pop3://[::1]:110/", Tls::StartRequired},
        // A clear-text login only for the hosts named, by the name or address the account holds.
        {"POP.example.test:110",
         "pop3://POP.example.test:110/",
         Tls::StartIfOffered,
         {QStringLiteral("mail.example.test"), QStringLiteral(" pop.example.TEST ")}},
        {"[::1]:110", "pop3://[::1]:110/", Tls::StartIfOffered, {QStringLiteral("[::1]")}},
        {"127.0.0.1:110", "pop3://127.0.0.1:110/", Tls::StartIfOffered, {QStringLiteral("127.0.0.1")}},
        {"127.0.0.1:110", "pop3://127.0.0.1:110/", Tls::StartRequired, {QStringLiteral("127.0.0.10")}},
        {"pop.example.test:995",
         "pop3s://pop.example.test:995/",
         Tls::Implicit,
         {QStringLiteral("pop.example.test")}},
        {"pop.example.test", "pop3://pop.example.test:110/", Tls::StartRequired, {QString()}},
        {"pop.example.test:abc", nullptr, Tls::None},
        {"pop.example.test:", nullptr, Tls::None},
        {"pop.example.test/1", nullptr, Tls::None},
        {"[::1", nullptr, Tls::None},
        {"", nullptr, Tls::None},
    };
    for (const PopCase& c : cases) {
        SCOPED_TRACE(c.hostAndPort);
        const auto endpoint = popEndpoint(QString::fromUtf8(c.hostAndPort), c.plainLoginHosts);
        expectEndpoint(endpoint, c.url, c.tls);
    }
}

} // namespace
