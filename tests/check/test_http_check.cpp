// The check against a real web server in the ways a site goes wrong, each a
// folder of one private server on 127.0.0.1 (plain and https), and against
// scripted servers that stall or do not speak HTTP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "check/HttpCheck.h"
#include "common/Apache.h"
#include "common/Files.h"
#include "common/Logs.h"
#include "common/Users.h"
#include "generate/AccessFiles.h"

namespace pellora {
namespace {
namespace fs = std::filesystem;
using testing::User;

// Answers the one request a check makes of it: never, with bytes that are
// not HTTP, or as a server that reads no .htaccess, perhaps with a body that
// never ends.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string answer, bool endless = false) {
    sockaddr_in addr{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/members/";
    thread_ = std::thread([this, answer, endless] {
      pollfd p{fd_, POLLIN, 0};
      while (!stop_ && ::poll(&p, 1, 50) != 1) {
      }
      const int peer = stop_ ? -1 : ::accept(fd_, nullptr, nullptr);
      char request[4096];
      bool open = peer >= 0 && ::recv(peer, request, sizeof request, 0) > 0;
      if (open && !answer.empty()) open = ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL) > 0 && endless;
      const std::string more(65536, 'x');
      while (open && !stop_)
        if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        else open = ::send(peer, more.data(), more.size(), MSG_NOSIGNAL) > 0;
      if (peer >= 0) ::close(peer);
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  const std::string& Url() const { return url_; }

 private:
  int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string url_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HttpCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(testing::kApache)) return;
    ::umask(022);
    tree_ = new testing::TempDir;
    const std::string r = tree_->Path().string();
    ::chmod(r.c_str(), 0755);  // the server's workers run as another account under root
    // A private authority and the server's certificate for 127.0.0.1.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ";
    const std::string make = "(cd '" + r + "' && openssl req -x509" + key + "ca.key -out ca.crt -subj /CN=CA" +
                             " && openssl req" + key + "server.key -out server.csr -subj /CN=127.0.0.1" +
                             " && echo subjectAltName=IP:127.0.0.1 > san && openssl x509 -req -in server.csr" +
                             " -CA ca.crt -CAkey ca.key -extfile san -out server.crt && chmod 644 server.key)" +
                             " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      startError_ = "openssl could not make the certificates";
      return;
    }
    const std::string extra = "LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so\n<Directory \"" + r +
                              "/htdocs/open\">\n  AllowOverride None\n</Directory>\n<Directory \"" + r +
                              "/htdocs/hidden\">\n  <Files \".ht*\">\n    Require all denied\n  </Files>\n"
                              "</Directory>\n";
    server_ = new testing::Apache(r, {extra, r + "/server.crt", r + "/server.key"});
    if (!server_->Start(startError_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete tree_;
    tree_ = nullptr;
  }

  void SetUp() override {
    if (!fs::exists(testing::kApache)) GTEST_SKIP() << testing::kApache << " is not installed (scripts/setup)";
    ASSERT_NE(server_, nullptr) << startError_;
    users.AppendUser(User("kept"));  // known by its hash only
    users.AppendUser(User("x:y", "z"));
    users.AppendUser(User("anna", "Secret1"));
    users.AppendUser(User("bob", "Bob's pass"));
    users.AppendUser(User("anna", "Secret1", true));
    users.AppendUser(User("dis", "Nope2", true));
    users.First()->Hash = "{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=";
    settings.FtpServerPath = tree_->Path().string() + "/";
    settings.AuthName = " Members Only Area ";
  }

  // A folder of the site protected as generated, with its password folder.
  void Folder(const std::string& name, const std::string& passwords, const std::string& realm) {
    ProjectSettings s = settings;
    s.AuthUserFile = passwords;
    s.AuthName = realm;
    const fs::path web = server_->DocumentRoot() / name;
    fs::create_directories(web);
    fs::create_directories(tree_->Path() / passwords.substr(1));
    testing::WriteFile(web / ".htaccess", BuildHtaccess(s));
    testing::WriteFile(web / "index.html", "members only\n");
    testing::WriteFile(tree_->Path() / passwords.substr(1) / ".htpasswd", BuildHtpasswd(users).Text);
  }

  std::string Http(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server_->Port()) + path; }

  UserList users;
  ProjectSettings settings;
  static testing::TempDir* tree_;
  static testing::Apache* server_;
  static std::string startError_;
};
testing::TempDir* HttpCheckTest::tree_ = nullptr;
testing::Apache* HttpCheckTest::server_ = nullptr;
std::string HttpCheckTest::startError_;

TEST_F(HttpCheckTest, EachWayASiteGoesWrongIsFoundAndNamed) {
  const fs::path root = tree_->Path();
  for (const char* name : {"members", "open", "hidden", "exposed"})
    Folder(name, name[0] == 'h' || name[0] == 'e' ? std::string("/htdocs/") + name + "/" : "/pw/", "Members Only Area");
  Folder("old", "/pw/", "Old Area");
  Folder("broken", "/locked/", "Members Only Area");
  fs::permissions(root / "locked" / ".htpasswd", fs::perms::none);  // readable to no worker

  ScriptedServer stall(""), garbage("SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n");
  ScriptedServer endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true);
  ScriptedServer nginx("HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nContent-Length: 3\r\n\r\nhi\n");
  const std::string https = "https://127.0.0.1:" + std::to_string(server_->TlsPort()) + "/members/";
  const std::string ok = "  Protected: 401 with realm \"Members Only Area\" ... OK\n";
  const std::string ignored =
      "the server ignores .htaccess here (AllowOverride None) or the files went to another folder";
  struct Case {
    std::string url, passwords;
    CheckOutcome outcome;
    std::string logged;  // lines of the log, or the diagnosis's start
    bool ca = false;
  };
  const Case cases[] = {
      {Http("/members/"), "/pw/", CheckOutcome::Protected,
       ok + "  Member \"anna\" gets in: 200 ... OK\n  Disabled user \"dis\" is refused: 401 ... OK\n"
            "  Wrong password is refused: 401 ... OK\n* The folder is protected\n"},
      {Http("/members"), "/pw/", CheckOutcome::Protected,
       ok + "  Redirected to " + Http("/members/") + "\n  Member \"anna\" gets in: 200 ... OK\n"},
      {Http("/open/"), "/pw/", CheckOutcome::Problem, ignored},
      {Http("/broken/"), "/locked/", CheckOutcome::Problem,
       "the server cannot use the files: check the FULL HOST path, the .htpasswd path, and that the web server may "
       "read .htpasswd"},
      {Http("/old/"), "/pw/", CheckOutcome::Problem,
       "the server asks for the realm \"Old Area\", not \"Members Only Area\": an older .htaccess is in effect"},
      {Http("/exposed/"), "/htdocs/exposed/", CheckOutcome::Problem,
       "the .htpasswd can be downloaded at " + Http("/exposed/.htpasswd")},
      {Http("/hidden/"), "/htdocs/hidden/", CheckOutcome::Protected,
       "  .htpasswd not served: 403 at " + Http("/hidden/.htpasswd") + " ... OK\n"},
      {Http("/nothing/"), "/pw/", CheckOutcome::Problem, "nothing is served at this address"},
      {https, "/pw/", CheckOutcome::Protected, ok, true},
      {https, "/pw/", CheckOutcome::Unreachable, "TLS error: "},
      {stall.Url(), "/pw/", CheckOutcome::Unreachable, "time limit: the server did not answer within 2 s"},
      {garbage.Url(), "/pw/", CheckOutcome::Problem, "the server's answer is not HTTP"},
      {endless.Url(), "/pw/", CheckOutcome::Problem, ignored},
      {nginx.Url(), "/pw/", CheckOutcome::Problem,
       "  Protected: 200 without credentials ... Failed\n  Diagnosis: " + ignored +
           "\n    The server is nginx, which never reads .htaccess; put these two lines into the server block of the "
           "site instead:\n      auth_basic \"Members Only Area\";\n      auth_basic_user_file " +
           root.string() + "/pw/.htpasswd;\n"},
      {"ftp://127.0.0.1/members/", "/pw/", CheckOutcome::Problem, "the address is not an http or https address"},
      {"http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/", "/pw/", CheckOutcome::Unreachable,
       "connection error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    settings.FtpWebDirectory = "/htdocs" + c.url.substr(c.url.find('/', 8));
    settings.AuthUserFile = c.passwords;
    CheckInputs in = CheckInputsOf(users, settings, c.url);
    in.CaFile = c.ca ? (root / "ca.crt").string() : "";
    in.TimeoutMs = 2000;
    testing::StringLog sink;
    const CheckResult result = CheckProtection(in, sink);
    const std::string log = sink.Text();
    EXPECT_EQ(result.Outcome, c.outcome) << log << server_->ErrorLog();
    if (c.logged.starts_with("  ")) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_TRUE(result.Diagnosis.starts_with(c.logged)) << result.Diagnosis;
      EXPECT_NE(log.find("  Diagnosis: " + c.logged), std::string::npos) << log;
    }
    for (const char* password : {"Secret1", "Nope2", "Bob's"}) EXPECT_EQ(log.find(password), std::string::npos) << log;
  }
}

TEST_F(HttpCheckTest, StopEndsAStalledRequestAndThePumpRunsMeanwhile) {
  ScriptedServer stall("");
  CheckInputs in = CheckInputsOf(users, settings, stall.Url());
  in.TimeoutMs = 60000;
  int pumped = 0;
  testing::StringLog log;
  EXPECT_EQ(CheckProtection(in, log, {[&] { ++pumped; }, [&] { return pumped >= 3; }}).Outcome, CheckOutcome::Stopped);
  EXPECT_EQ(pumped, 3);
}

// Where the .htpasswd would be served, as far as the project's paths tell.
// (The users the check logs in as are chosen in the test above: the first
// user is known by its hash only, the second left out, and a disabled user
// shares a written name.)
TEST(CheckInputsTest, TheServedHtpasswdFollowsTheProjectsPaths) {
  UserList users;
  ProjectSettings s;
  s.AuthName = "  Area  ";
  s.FtpServerPath = "/home/u/";
  const CheckInputs in = CheckInputsOf(users, s, " http://me:secret@example.test/members/ ");
  EXPECT_EQ(in.Url + " " + in.Realm, "http://example.test/members/ Area") << "no password reaches the log";
  struct Row {
    bool ftp;
    std::string web, passwords, url;
    std::optional<std::string> served;
  };
  const Row rows[] = {
      {true, "/public_html/members/", "/", "https://s.test/members/", std::nullopt},
      {true, "/public_html/members/", "/public_html/", "https://s.test/members/", "https://s.test/.htpasswd"},
      {true, "/public_html/members/", "/public_html/a b/", "https://s.test/members", "https://s.test/a%20b/.htpasswd"},
      {true, "public_html/members", "/public_html/members/x/../", "https://s.test/members/index.html",
       "https://s.test/members/.htpasswd"},
      {true, "/www/", "/www/pw/", "https://s.test/~u/site/", "https://s.test/~u/site/pw/.htpasswd"},
      {true, "/www/", "/pw/", "https://s.test/~u/site/", std::nullopt},
      {false, "", "/", "http://s.test:8080/m/", "http://s.test:8080/m/.htpasswd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.web + " " + r.passwords + " " + r.url);
    s.ToFtpServer = r.ftp;
    s.FtpWebDirectory = r.web;
    s.AuthUserFile = r.passwords;
    EXPECT_EQ(CheckInputsOf(users, s, r.url).HtpasswdUrl, r.served);
  }
}

}  // namespace
}  // namespace pellora
