/*
 * Tests that TokenStore keeps token values in the secret store and writes only markers to an
 * owner-only ini file, and that clearing the store or deleting the file makes load return nothing.
 * A second TokenStore test checks that stores sharing a name stay apart by file, by section, or by
 * an empty key. The OAuthCrypto tests check the PKCE S256 challenge against a fixed pair and
 * compare oauth1Signature with Qt's QOAuth1Signature on the same inputs.
 */
#include "platform/net/OAuthCrypto.h"
#include "platform/net/TokenStore.h"
#include "platform/secrets/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QOAuth1Signature>
#include <QSettings>

using namespace quillon;

namespace {

// Every field is set, each with a distinct fragment the file scan can look for, and the expiry is
// fixed in UTC so load must return it unchanged for the equality checks.
Tokens sample() {
    Tokens t;
    t.accessToken = "ya29.secret-access";
    t.accessTokenSecret = "oauth-secret";
    t.refreshToken = "1//secret-refresh";
    t.extraData = "user_nsid=1%402";
    t.expiry = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC);
    return t;
}

}  // namespace

TEST(TokenStore, KeepsValuesInTheSecretStoreAndOnlyMarkersInAPrivateFile) {
    test::TempFolder folder;
    TokenStore store("google");
    store.setKey(folder.file("picasa.ini"));
    store.save(sample());

    const QByteArray file = test::readFile(folder.file("picasa.ini"));
    // extraData is checked in both of its written forms, so neither may appear in the file's raw
    // bytes.
    for (const char* secret : {"secret-access", "oauth-secret", "secret-refresh", "1%402", "1@2"})
        EXPECT_FALSE(file.contains(secret)) << secret;
    const auto perms = QFileInfo(folder.file("picasa.ini")).permissions();
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
    // Only the owner may read or write the file; any group or other permission bit fails the test.
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther));
    QSettings ini(folder.file("picasa.ini"), QSettings::IniFormat);
    // The file holds the marker "secret-store" in place of the value; AUTH_TOKEN is empty, and
    // AUTH_TOKEN_SECRET only has to exist as a key.
    EXPECT_EQ(ini.value("tokens/ACCESS_TOKEN").toString(), "secret-store");
    EXPECT_EQ(ini.value("tokens/AUTH_TOKEN").toString(), "");
    EXPECT_TRUE(ini.contains("tokens/AUTH_TOKEN_SECRET"));

    EXPECT_TRUE(SecretStore::instance().read(store.secretName()).has_value());
    EXPECT_EQ(store.load(), sample());

    // The file decides: emptied (clear) or deleted, no token comes back and the store forgets it.
    store.clear();
    QSettings after(folder.file("picasa.ini"), QSettings::IniFormat);
    EXPECT_EQ(after.value("tokens/ACCESS_TOKEN").toString(), "");
    // After clear, the marker, the loaded tokens and the secret store entry must all be gone.
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_FALSE(SecretStore::instance().read(store.secretName()).has_value());

    store.save(sample());
    QFile::remove(folder.file("picasa.ini"));
    // Removing the file by hand is enough: with no marker, load returns empty tokens and the
    // secret store entry is also expected to be gone.
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_FALSE(SecretStore::instance().read(store.secretName()).has_value());
}

TEST(TokenStore, FilesAndSectionsAreKeptApart) {
    test::TempFolder folder;
    // Makes the relative key "youtube.ini" resolve inside the temporary folder.
    test::ScopedWorkingFolder cwd(folder.path());
    // Three stores share the name "google", so any separation between them must come from the key
    // or the section.
    TokenStore google("google"), youtube("google"), other("google"), noFile("microsoft");
    google.setKey(folder.file("google.ini"));
    youtube.setKey("youtube.ini");  // relative: the working folder
    other.setKey(folder.file("google.ini"));
    other.setSection("other");
    // With an empty key there is no file, yet save followed by load is still expected to return
    // every field.
    noFile.setKey("");

    EXPECT_TRUE(google.load().isEmpty());  // missing file: no tokens, no error
    Tokens a = sample(), b = sample(), c = sample(), d = sample();
    b.accessToken = "b";
    c.accessToken = "c";
    d.accessToken = "d";
    google.save(a);
    youtube.save(b);
    other.save(c);
    noFile.save(d);
    EXPECT_TRUE(QFileInfo::exists(folder.file("youtube.ini")));
    EXPECT_EQ(google.load().accessToken, "ya29.secret-access");
    EXPECT_EQ(youtube.load().accessToken, "b");
    // This store shares google's file but uses section "other", so c must not overwrite a.
    EXPECT_EQ(other.load().accessToken, "c");
    EXPECT_EQ(noFile.load(), d);
}

TEST(OAuthCrypto, PkceS256MatchesTheStandardsExample) {
    // A fixed verifier and challenge pair that challengeFor must reproduce exactly.
    EXPECT_EQ(Pkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const Pkce p = Pkce::make();
    // make() gives a 43-character verifier, a new one on each call, and a challenge derived from
    // it.
    EXPECT_EQ(p.verifier.size(), 43);
    EXPECT_NE(p.verifier, Pkce::make().verifier);
    EXPECT_EQ(p.challenge, Pkce::challengeFor(p.verifier));
}

TEST(OAuthCrypto, Oauth1SignatureAgreesWithAnIndependentImplementation) {
    struct Case {
        const char* method;
        const char* url;
        OAuthParams params;
        const char* tokenSecret;
    } cases[] = {
        {"GET", "http://127.0.0.1:8080/services/rest?method=flickr.test.login&format=json",
         {{"oauth_token", "72157-abc"}, {"oauth_nonce", "n1"}}, "ts"},
        {"POST", "https://api.flickr.com/services/rest",
         {{"title", "Zoë's photo & more = 100% + tags"}, {"tags", "a b~c*"}, {"oauth_nonce", "n2"}}, ""},
        {"GET", "https://www.flickr.com/services/oauth/request_token",
         {{"oauth_callback", "http://127.0.0.1:8887"}, {"oauth_nonce", "n3"}}, ""},
    };
    for (const Case& c : cases) {
        // Each case gets the same consumer key, method, version and fixed timestamp, so both
        // implementations sign identical inputs.
        OAuthParams params = c.params;
        params += OAuthParams{{"oauth_consumer_key", "ck"}, {"oauth_signature_method", "HMAC-SHA1"},
                              {"oauth_timestamp", "1700000000"}, {"oauth_version", "1.0"}};
        QMultiMap<QString, QVariant> map;
        for (const auto& p : params) map.insert(p.first, p.second);
        // The consumer secret contains spaces and an ampersand, so both sides must escape it the
        // same way when forming the HMAC key.
        QOAuth1Signature independent(QUrl(c.url), "consumer & secret", c.tokenSecret,
                                     QByteArray(c.method) == "POST" ? QOAuth1Signature::HttpRequestMethod::Post
                                                                    : QOAuth1Signature::HttpRequestMethod::Get,
                                     map);
        // The base64 HMAC-SHA1 values must match; the URL is printed so a failure shows which case
        // it was.
        EXPECT_EQ(oauth1Signature(c.method, QUrl(c.url), params, "consumer & secret", c.tokenSecret),
                  independent.hmacSha1().toBase64())
            << c.url;
    }
}
