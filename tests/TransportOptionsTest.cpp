// The transport settings of OVHL7.INI as the listener takes them: every bad
// value is refused at start-up with a text that names the key and the file;
// the sender filter lets in exactly the addresses and networks listed.

#include "host/TransportOptions.h"

#include "db/OvError.h"
#include "host/SenderFilter.h"
#include "support/CaseNames.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovhl7;
using namespace ovhl7::test;

namespace {

using ovhl7::test::PrintTo;

// One temporary directory is shared by the whole suite. SetUpTestSuite fills it with the generated
// certificates and a text file that is not PEM, and each test passes its path to fromSettings,
// against which the file names in the settings are resolved.
class TransportOptionsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The directory must exist before any test calls dir->path(), so it is created once, ahead
        // of the first test.
        dir = new QTemporaryDir;
        const QString error = certs.make(dir->path());
        // If certs.make returns an error text, the assertion stops the setup and prints that text.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // notpem.txt exists but holds no certificate or key, so the cases using it reach a parse
        // failure rather than a missing file.
        QFile notPem(QDir(dir->path()).filePath("notpem.txt"));
        ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
        notPem.write("this is no certificate\n");
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the directory and everything in it.
        delete dir;
        dir = nullptr;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline TestCertificates certs;
};

// Describes one configuration that fromSettings must refuse.
struct BadSetting
{
    const char* name;
    OperationsSettings settings;
    // The error description must begin with this key.
    const char* key;  // the key the error names
    // When this is not empty, the description must contain the file's full path under the suite
    // directory.
    const char* file; // the file it names, if any
};

// Settings with these keys set.
OperationsSettings
settings(std::initializer_list<std::pair<QString OperationsSettings::*, const char*>> keys)
{
    OperationsSettings s;
    // Each pair is a pointer to a QString member and its Latin-1 value; members not listed keep
    // their defaults. For example, settings({{&OperationsSettings::IdleTimeout, "5m"}}) sets
    // IdleTimeout only.
    for (const auto& [key, value] : keys)
        s.*key = QString::fromLatin1(value);
    return s;
}

// A certificate and key that MutualTlsAsksSendersForACertificateOfTheCa shows are accepted; each
// TLS case changes one key of it, so exactly one thing is wrong.
const OperationsSettings Tls = settings({{&OperationsSettings::TlsCertificate, "server.pem"},
                                         {&OperationsSettings::TlsKey, "server.key"}});

// s is taken by value, so Tls stays unchanged and each case works on its own copy. The captureless
// lambdas in the cases convert to the function pointer.
OperationsSettings with(OperationsSettings s, void (*change)(OperationsSettings&))
{
    change(s);
    return s;
}

class BadSettingTest : public TransportOptionsTest, public ::testing::WithParamInterface<BadSetting>
{
};

TEST_P(BadSettingTest, IsRefusedNamingKeyAndFile)
{
    const BadSetting& c = GetParam();
    try {
        // Only whether it throws matters. An exception other than OvError is not caught here and
        // fails the test as well.
        TransportOptions::fromSettings(c.settings, dir->path());
        FAIL() << "accepted";
    } catch (const OvError& e) {
        const std::string text = e.description().toStdString();
        // rfind with position 0 looks only at the start, so it returns 0 just when the text begins
        // with the key; "TlsKey: ..." passes for "TlsKey".
        EXPECT_EQ(text.rfind(c.key, 0), 0u) << text;
        if (*c.file) {
            // The expected path is the file joined to the suite directory, so the text must name
            // the resolved path, not only the bare name from the settings.
            EXPECT_NE(text.find(QDir(dir->path()).filePath(c.file).toStdString()),
                      std::string::npos)
                << text;
        }
    }
}

// KeyNotSet expects the certificate file to be named, since that is the file without a key. A
// client CA alone, without a certificate, is refused. A valid first entry does not save a list
// whose /33 prefix is longer than IPv4's 32 bits, and NextMessageSpin rejects -1 and 10001.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingTest,
    ::testing::Values(
        BadSetting{"CertificateMissing",
                   with(Tls, [](OperationsSettings& s) { s.TlsCertificate = "missing.pem"; }),
                   "TlsCertificate", "missing.pem"},
        BadSetting{"CertificateNotPem",
                   with(Tls, [](OperationsSettings& s) { s.TlsCertificate = "notpem.txt"; }),
                   "TlsCertificate", "notpem.txt"},
        BadSetting{"KeyNotPem", with(Tls, [](OperationsSettings& s) { s.TlsKey = "notpem.txt"; }),
                   "TlsKey", "notpem.txt"},
        BadSetting{"KeyOfAnotherCertificate",
                   with(Tls, [](OperationsSettings& s) { s.TlsKey = "other.key"; }), "TlsKey",
                   "other.key"},
        BadSetting{"KeyNotSet", with(Tls, [](OperationsSettings& s) { s.TlsKey.clear(); }),
                   "TlsKey", "server.pem"},
        BadSetting{"ClientCaNotPem",
                   with(Tls, [](OperationsSettings& s) { s.TlsClientCA = "notpem.txt"; }),
                   "TlsClientCA", "notpem.txt"},
        BadSetting{"ClientCaWithoutCertificate",
                   settings({{&OperationsSettings::TlsClientCA, "ca.pem"}}), "TlsClientCA", ""},
        BadSetting{"NetworkPrefixTooLong",
                   settings({{&OperationsSettings::AllowedSenders, "127.0.0.1, 10.0.0.0/33"}}),
                   "AllowedSenders", ""},
        BadSetting{"NetworkNotAnAddress",
                   settings({{&OperationsSettings::AllowedSenders, "10.0.0.x/8"}}),
                   "AllowedSenders", ""},
        BadSetting{"HostName",
                   settings({{&OperationsSettings::AllowedSenders, "sender.example.org"}}),
                   "AllowedSenders", ""},
        BadSetting{"ListenAddressNotAnAddress",
                   settings({{&OperationsSettings::ListenAddress, "all"}}), "ListenAddress", ""},
        BadSetting{"IdleTimeoutNotANumber", settings({{&OperationsSettings::IdleTimeout, "5m"}}),
                   "IdleTimeout", ""},
        BadSetting{"NextMessageSpinNotANumber",
                   settings({{&OperationsSettings::NextMessageSpin, "200us"}}), "NextMessageSpin",
                   ""},
        BadSetting{"NextMessageSpinNegative",
                   settings({{&OperationsSettings::NextMessageSpin, "-1"}}), "NextMessageSpin", ""},
        BadSetting{"NextMessageSpinBeyondAHundredthOfASecond",
                   settings({{&OperationsSettings::NextMessageSpin, "10001"}}), "NextMessageSpin",
                   ""}),
    CaseName());

TEST_F(TransportOptionsTest, NothingSetIsThePlainListenerOfOld)
{
    // Empty settings give a listener on any address, no sender filter, idle timeout 0, no TLS
    // configuration and a 200 µs spin.
    const TransportOptions o = TransportOptions::fromSettings({}, dir->path());
    EXPECT_EQ(o.listenAddress, QHostAddress(QHostAddress::Any));
    EXPECT_TRUE(o.senders.allowsAnyone());
    EXPECT_EQ(o.idleTimeoutMs, 0);
    EXPECT_FALSE(o.tls.has_value());
    EXPECT_EQ(o.nextMessageSpinUs, 200);
}

TEST_F(TransportOptionsTest, NextMessageSpinTakesMicrosecondsAndZeroTurnsItOff)
{
    // Together with the refused -1 and 10001, these two accepted values fix the range at 0 to
    // 10000 microseconds.
    EXPECT_EQ(TransportOptions::fromSettings(
                  settings({{&OperationsSettings::NextMessageSpin, "0"}}), dir->path())
                  .nextMessageSpinUs,
              0);
    EXPECT_EQ(TransportOptions::fromSettings(
                  settings({{&OperationsSettings::NextMessageSpin, "10000"}}), dir->path())
                  .nextMessageSpinUs,
              10000);
}

TEST_F(TransportOptionsTest, MutualTlsAsksSendersForACertificateOfTheCa)
{
    OperationsSettings s = Tls;
    // Adding TlsClientCA on top of the working pair switches peer verification to VerifyPeer. The
    // CA list then holds just the one certificate from ca.pem, and the private key is loaded.
    s.TlsClientCA = "ca.pem";
    const TransportOptions o = TransportOptions::fromSettings(s, dir->path());
    ASSERT_TRUE(o.tls.has_value());
    EXPECT_EQ(o.tls->peerVerifyMode(), QSslSocket::VerifyPeer);
    ASSERT_EQ(o.tls->caCertificates().size(), 1);
    EXPECT_EQ(o.tls->caCertificates().first().subjectInfo(QSslCertificate::CommonName),
              QStringList{"OVHL7 Test CA"});
    EXPECT_FALSE(o.tls->privateKey().isNull());

    // Without TlsClientCA, TLS is still configured, but senders are not asked for a certificate.
    const TransportOptions plain = TransportOptions::fromSettings(Tls, dir->path());
    EXPECT_EQ(plain.tls->peerVerifyMode(), QSslSocket::VerifyNone);
}

// list is the text given to SenderFilter::parse, peer the address tried against it, and allowed
// the expected answer.
struct FilterCase
{
    const char* name;
    const char* list;
    const char* peer;
    bool allowed;
};

class SenderFilterTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(SenderFilterTest, AllowsExactlyTheListedSenders)
{
    const FilterCase& c = GetParam();
    // The filter is built from text alone, with no files, so this suite needs no fixture
    // directory.
    EXPECT_EQ(SenderFilter::parse(c.list).allows(QHostAddress(c.peer)), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderFilterTest,
    ::testing::Values(FilterCase{"EmptyListAllowsAnyone", "", "192.0.2.7", true},
                      FilterCase{"ListedAddress", "192.0.2.7", "192.0.2.7", true},
                      FilterCase{"UnlistedAddress", "192.0.2.7", "192.0.2.8", false},
                      FilterCase{"InsideNetwork", "10.0.0.0/8 192.0.2.7", "10.200.3.4", true},
                      FilterCase{"OutsideNetwork", "10.0.0.0/8", "11.0.0.1", false},
                      FilterCase{"NetworkEdge", "192.0.2.0/25", "192.0.2.128", false},
                      FilterCase{"IPv4SeenThroughIPv6", "127.0.0.1", "::ffff:127.0.0.1", true},
                      FilterCase{"IPv6Network", "fd00::/8, 10.0.0.1", "fd12::1", true},
                      FilterCase{"IPv6Outside", "fd00::/8", "fe80::1", false},
                      FilterCase{"SemicolonsToo", "10.0.0.1;10.0.0.2", "10.0.0.2", true}),
    CaseName());

} // namespace
