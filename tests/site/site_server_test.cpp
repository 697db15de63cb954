// SPDX-License-Identifier: MIT
// The site server: every page the game links to is served over HTTPS with a certificate
// that names the host, only GET and HEAD are answered, nothing outside the folder leaks,
// and the kept certificate is reused until it no longer fits; the game's copy starts
// through its module, and a module that is not there is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "own_site.hpp"
#include "site_server.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("mirudan-site-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class SiteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        certDir_ = scratch("certs");
        std::string error;
        auto pair = site::selfSignedCertificate(certDir_, "127.0.0.1", error);
        ASSERT_TRUE(pair) << error;
        site::ServerDef def;
        def.root = MIRUDAN_SITE_DIR;
        def.certificate = *pair;
        server_ = site::Server::start(def, error);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override { fs::remove_all(certDir_); }

    // A client that checks the certificate against the kept one and the host name.
    std::unique_ptr<httplib::SSLClient> client() {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
        c->set_ca_cert_path((certDir_ / "site-cert.pem").c_str());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(5);
        return c;
    }

    fs::path certDir_;
    std::unique_ptr<site::Server> server_;
};

TEST_F(SiteServerTest, ServesEveryPageTheGameLinksToOverVerifiedHttps) {
    const char* pages[] = {"/ad/ios/morvek/ad.html",
                           "/ad/ios/morvek/ad2.html",
                           "/ad/ios/morvek/ad9.html",
                           "/ad/ios/morvek/cm1.html",
                           "/ad/ios/morvek/ad7.html",
                           "/ad/android/morvek/ad.html",
                           "/ad/android/morvek/ad2.html",
                           "/ad/android/morvek/ad9.html",
                           "/ad/android/morvek/cm1.html",
                           "/ad/android/morvek/ad7.html",
                           "/apple/index.html",
                           "/android/index.html",
                           "/apple/privacy-policy.html",
                           "/android/privacy-policy.html",
                           "/ad/house.css",
                           "/site.css",
                           "/"};
    auto client_ = client();
    auto& c = *client_;
    for (const char* page : pages) {
        // The ad pages carry the time as a query without a name.
        std::string path = std::string(page) + "?1700000000123";
        auto res = c.Get(path.c_str());
        ASSERT_TRUE(res) << page << ": " << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << page;
        EXPECT_FALSE(res->body.empty()) << page;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << page;
    }
    EXPECT_EQ(c.Get("/ad/ios/morvek/ad9.html")->get_header_value("Content-Type"),
              "text/html; charset=utf-8");
    EXPECT_EQ(server_->host(), "127.0.0.1:" + std::to_string(server_->port()));
}

TEST_F(SiteServerTest, RefusesWhatIsNotAPageOfTheFolder) {
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"GET", "/ad/ios/morvek/nothing.html", 404},
        {"GET", "/../../../../etc/passwd", 404},
        {"GET", "/ad/..%2f..%2f..%2fetc/passwd", 404},
        {"POST", "/ad/ios/morvek/ad.html", 405},
        {"PUT", "/index.html", 405},
        {"DELETE", "/index.html", 405},
        {"HEAD", "/index.html", 200},
    };
    auto client_ = client();
    auto& c = *client_;
    for (const Case& k : cases) {
        httplib::Request req;
        req.method = k.method;
        req.path = k.path;
        auto res = c.send(req);
        ASSERT_TRUE(res) << k.method << " " << k.path;
        EXPECT_EQ(res->status, k.status) << k.method << " " << k.path;
        EXPECT_EQ(res->body.find("root:"), std::string::npos) << k.path;
    }
}

TEST_F(SiteServerTest, AClientThatDoesNotTrustTheCertificateIsRefused) {
    httplib::SSLClient c("127.0.0.1", server_->port());
    c.enable_server_certificate_verification(true);
    c.set_ca_cert_path("/dev/null");
    auto res = c.Get("/index.html");
    EXPECT_FALSE(res);
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SiteCertificate, KeptUntilItNoLongerFitsTheHostOrTheFilesBreak) {
    fs::path dir = scratch("keep");
    std::string error;
    auto first = site::selfSignedCertificate(dir, "127.0.0.1", error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(error.empty()) << error;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "site-key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key is for the owner only";

    auto again = site::selfSignedCertificate(dir, "127.0.0.1", error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->certificatePem, first->certificatePem) << "a good pair is reused";

    auto otherHost = site::selfSignedCertificate(dir, "localhost", error);
    ASSERT_TRUE(otherHost);
    EXPECT_NE(otherHost->certificatePem, first->certificatePem) << "another host, another pair";

    std::ofstream(dir / "site-cert.pem") << "-----BEGIN CERTIFICATE-----\nbroken\n";
    auto mended = site::selfSignedCertificate(dir, "localhost", error);
    ASSERT_TRUE(mended);
    EXPECT_NE(mended->certificatePem.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_EQ(readText(dir / "site-cert.pem"), mended->certificatePem)
        << "the broken one is replaced";
    fs::remove_all(dir);
}

TEST(SiteServer, ToldWhyItCannotStart) {
    std::string error;
    site::ServerDef def;
    def.root = "/nonexistent/site";
    EXPECT_FALSE(site::Server::start(def, error));
    EXPECT_NE(error.find("/nonexistent/site"), std::string::npos) << error;

    def.root = MIRUDAN_SITE_DIR;
    def.certificate = {"not a certificate", "not a key"};
    EXPECT_FALSE(site::Server::start(def, error));
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

// The game's copy through its module: it serves over HTTPS with the certificate it
// reports; a module that is missing or no library is named in the error.
TEST(OwnSiteModule, StartsThroughItsModuleOrSaysWhichModuleFailed) {
    fs::path dir = scratch("module");
    fs::path notALibrary = dir / site::kSiteModuleFile;
    std::ofstream(notALibrary) << "not a library";
    struct Case {
        std::vector<fs::path> candidates;
        std::vector<std::string> said;  // in the error, in order
    };
    const Case failing[] = {
        {{dir / "a" / site::kSiteModuleFile, dir / "b.so"},
         {"no libmirudan-site.so", (dir / "a" / site::kSiteModuleFile).string(),
          (dir / "b.so").string()}},
        {{dir / "missing.so", notALibrary}, {"cannot load " + notALibrary.string()}},
    };
    for (const Case& c : failing) {
        site::SiteModule module = site::loadSiteModule(c.candidates);
        EXPECT_FALSE(module.start);
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = module.error.find(part, at);
            EXPECT_NE(at, std::string::npos) << "'" << part << "' not in: " << module.error;
        }
    }

    site::SiteModule module = site::loadSiteModule({dir / "missing.so", MIRUDAN_SITE_MODULE});
    ASSERT_TRUE(module.start) << module.error;
    site::OwnSiteDef def;
    def.root = MIRUDAN_SITE_DIR;
    def.certificateFolder = dir / "certs";
    std::string warning, error;
    std::unique_ptr<site::OwnSite> own(module.start(def, warning, error));
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(warning, "");
    ASSERT_EQ(own->host().rfind("127.0.0.1:", 0), 0u) << own->host();
    std::ofstream(dir / "own-cert.pem") << own->certificatePem();
    httplib::SSLClient client("127.0.0.1", std::stoi(own->host().substr(10)));
    client.set_ca_cert_path((dir / "own-cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    auto res = client.Get("/ad/ios/morvek/ad.html");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    own.reset();
    fs::remove_all(dir);
}

// The game reserves its site's port before the site starts: a page asked for in between
// waits and is served once it starts, on that port; a site that does not start closes
// the socket, so nothing hangs on it.
TEST(OwnSiteModule, ServesTheSocketReservedBeforeItStartedOrClosesIt) {
    fs::path dir = scratch("reserved");
    site::SiteModule module = site::loadSiteModule({MIRUDAN_SITE_MODULE});
    ASSERT_TRUE(module.start) << module.error;
    site::OwnSiteDef def;
    def.root = MIRUDAN_SITE_DIR;
    def.certificateFolder = dir / "certs";
    std::string warning, error;
    // The certificate is made first, so the client below can trust it.
    ASSERT_TRUE(site::selfSignedCertificate(def.certificateFolder, "127.0.0.1", error)) << error;

    site::LoopbackSocket socket = site::listenOnLoopback();
    ASSERT_GE(socket.fd, 0) << socket.error;
    ASSERT_GT(socket.port, 0);
    std::optional<httplib::Result> early;
    std::thread asking([&] {
        httplib::SSLClient client("127.0.0.1", socket.port);
        client.set_ca_cert_path((def.certificateFolder / "site-cert.pem").c_str());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        early.emplace(client.Get("/ad/android/morvek/ad.html"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    def.listeningSocket = socket.fd;
    std::unique_ptr<site::OwnSite> own(module.start(def, warning, error));
    asking.join();
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(own->host(), "127.0.0.1:" + std::to_string(socket.port));
    ASSERT_TRUE(early && *early) << httplib::to_string(early->error());
    EXPECT_EQ((*early)->status, 200);
    own.reset();

    site::LoopbackSocket reserved = site::listenOnLoopback();
    ASSERT_GE(reserved.fd, 0) << reserved.error;
    def.root = "/nonexistent/site";
    def.listeningSocket = reserved.fd;
    error.clear();
    std::unique_ptr<site::OwnSite> none(module.start(def, warning, error));
    EXPECT_FALSE(none);
    EXPECT_NE(error.find("/nonexistent/site"), std::string::npos) << error;
    EXPECT_EQ(::fcntl(reserved.fd, F_GETFD), -1) << "the socket is still open";
    fs::remove_all(dir);
}

}  // namespace
