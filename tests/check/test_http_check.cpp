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
using testing::WriteFile;

// Answers every connection the same way: never, with bytes that are not
// HTTP, or as a server that reads no .htaccess, perhaps with a body that
// never ends.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::string answer, bool endless = false) : answer_(std::move(answer)), endless_(endless) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 8);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }

 private:
  void Serve() {
    std::vector<int> held;
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char buf[4096];
      (void)::recv(fd, buf, sizeof buf, 0);
      if (answer_.empty()) {
        held.push_back(fd);  // stalls: open, silent
        continue;
      }
      bool sent = ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL) > 0;
      const std::string more(65536, 'x');
      while (endless_ && sent && !stop_) sent = ::send(fd, more.data(), more.size(), MSG_NOSIGNAL) > 0;
      ::close(fd);
    }
    for (int fd : held) ::close(fd);
  }
  std::string answer_;
  bool endless_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HttpCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(testing::kApache)) return;
    ::umask(022);
    tree_ = new testing::TempDir;
    const fs::path root = tree_->Path();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // A private authority and the server's certificate for 127.0.0.1.
    const std::string r = root.string();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string make =
        "cd '" + r + "' && openssl req -x509" + ec + " -keyout ca.key -out ca.crt -days 2 -subj /CN=Test-CA" +
        " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1" +
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext" +
        " && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext" +
        " -out server.crt && chmod 644 server.key";
    if (std::system(("(" + make + ") >/dev/null 2>&1").c_str()) != 0) {
      startError_ = "openssl could not make the certificates";
      return;
    }
    std::string extra = "LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so\nDirectoryIndex index.html\n";
    extra += "<Directory \"" + r + "/htdocs/open\">\n  AllowOverride None\n</Directory>\n";
    extra += "<Directory \"" + r +
             "/htdocs/hidden\">\n  <Files \".ht*\">\n    Require all denied\n  </Files>\n</Directory>\n";
    server_ = new testing::Apache(root, {extra, root / "server.crt", root / "server.key"});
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

  // A protected folder of the site as generated for the settings.
  void Folder(const std::string& name, const std::string& passwordFolder, const std::string& realm) {
    ProjectSettings s = settings;
    s.AuthUserFile = passwordFolder;
    s.AuthName = realm;
    const fs::path web = server_->DocumentRoot() / name;
    const fs::path passwords = tree_->Path() / passwordFolder.substr(1);
    fs::create_directories(web);
    fs::create_directories(passwords);
    WriteFile(web / ".htaccess", BuildHtaccess(s));
    WriteFile(web / "index.html", "members only\n");
    WriteFile(passwords / ".htpasswd", BuildHtpasswd(users).Text);
    for (const fs::path& f : {web / ".htaccess", web / "index.html", passwords / ".htpasswd"})
      fs::permissions(f, fs::perms(0644));
  }

  CheckResult Check(const std::string& url, std::string& log) {
    CheckInputs in = CheckInputsOf(users, settings, url);
    in.CaFile = caFile;
    in.TimeoutMs = 2000;
    testing::StringLog sink;
    CheckResult result = CheckProtection(in, sink);
    log = sink.Text();
    return result;
  }

  std::string Http(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server_->Port()) + path; }

  UserList users;
  ProjectSettings settings;
  std::string caFile;
  static testing::TempDir* tree_;
  static testing::Apache* server_;
  static std::string startError_;
};
testing::TempDir* HttpCheckTest::tree_ = nullptr;
testing::Apache* HttpCheckTest::server_ = nullptr;
std::string HttpCheckTest::startError_;

TEST_F(HttpCheckTest, EachWayASiteGoesWrongIsFoundAndNamed) {
  const fs::path root = tree_->Path();
  Folder("members", "/pw/", "Members Only Area");
  Folder("open", "/pw/", "Members Only Area");
  Folder("old", "/pw/", "Old Area");
  Folder("exposed", "/htdocs/exposed/", "Members Only Area");
  Folder("hidden", "/htdocs/hidden/", "Members Only Area");
  Folder("broken", "/locked/", "Members Only Area");
  // Readable to no worker: not to the server's account, nor to ours.
  fs::permissions(root / "locked" / ".htpasswd", fs::perms::none);

  ScriptedServer stall("");
  ScriptedServer garbage("SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n");
  ScriptedServer nginx(
      "HTTP/1.1 200 OK\r\nServer: nginx/1.22.1\r\nContent-Length: 6\r\nConnection: close\r\n\r\nhello\n");
  ScriptedServer endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true);
  const std::string https = "https://127.0.0.1:" + std::to_string(server_->TlsPort()) + "/members/";
  auto at = [](const ScriptedServer& s) { return "http://127.0.0.1:" + std::to_string(s.Port()) + "/members/"; };

  struct Case {
    std::string url, webFolder, passwordFolder;
    bool ca;
    CheckOutcome outcome;
    std::string logged;  // a line of the log, or the diagnosis's start
  };
  const std::string ok = "  Protected: 401 with realm \"Members Only Area\" ... OK\n";
  const Case cases[] = {
      {Http("/members/"), "/htdocs/members/", "/pw/", false, CheckOutcome::Protected,
       ok + "  Member \"anna\" gets in: 200 ... OK\n  Disabled user \"dis\" is refused: 401 ... OK\n"
            "  Wrong password is refused: 401 ... OK\n* The folder is protected\n"},
      {Http("/members"), "/htdocs/members/", "/pw/", false, CheckOutcome::Protected,
       ok + "  Redirected to " + Http("/members/") + "\n  Member \"anna\" gets in: 200 ... OK\n"},
      {Http("/open/"), "/htdocs/open/", "/pw/", false, CheckOutcome::Problem,
       "the server ignores .htaccess here (AllowOverride None) or the files went to another folder"},
      {Http("/broken/"), "/htdocs/broken/", "/locked/", false, CheckOutcome::Problem,
       "the server cannot use the files: check the FULL HOST path, the .htpasswd path, and that the web server may "
       "read .htpasswd"},
      {Http("/old/"), "/htdocs/old/", "/pw/", false, CheckOutcome::Problem,
       "the server asks for the realm \"Old Area\", not \"Members Only Area\": an older .htaccess is in effect"},
      {Http("/exposed/"), "/htdocs/exposed/", "/htdocs/exposed/", false, CheckOutcome::Problem,
       "the .htpasswd can be downloaded at " + Http("/exposed/.htpasswd")},
      {Http("/hidden/"), "/htdocs/hidden/", "/htdocs/hidden/", false, CheckOutcome::Protected,
       "  .htpasswd not served: 403 at " + Http("/hidden/.htpasswd") + " ... OK\n"},
      {Http("/nothing/"), "/htdocs/nothing/", "/pw/", false, CheckOutcome::Problem,
       "nothing is served at this address"},
      {https, "/htdocs/members/", "/pw/", true, CheckOutcome::Protected, ok},
      {https, "/htdocs/members/", "/pw/", false, CheckOutcome::Unreachable, "TLS error: "},
      {at(stall), "/htdocs/members/", "/pw/", false, CheckOutcome::Unreachable,
       "time limit: the server did not answer within 2 s"},
      {at(garbage), "/htdocs/members/", "/pw/", false, CheckOutcome::Problem, "the server's answer is not HTTP"},
      {at(endless), "/htdocs/members/", "/pw/", false, CheckOutcome::Problem,
       "the server ignores .htaccess here (AllowOverride None)"},
      {at(nginx), "/htdocs/members/", "/pw/", false, CheckOutcome::Problem,
       "  Protected: 200 without credentials ... Failed\n  Diagnosis: the server ignores .htaccess here "
       "(AllowOverride None) or the files went to another folder\n    The server is nginx, which never reads "
       ".htaccess; put these two lines into the server block of the site instead:\n      auth_basic \"Members Only "
       "Area\";\n      auth_basic_user_file " +
           root.string() + "/pw/.htpasswd;\n"},
      {"ftp://127.0.0.1/members/", "/htdocs/members/", "/pw/", false, CheckOutcome::Problem,
       "the address is not an http or https address"},
      {"http://127.0.0.1:" + std::to_string(testing::FreePort()) + "/", "/htdocs/", "/pw/", false,
       CheckOutcome::Unreachable, "connection error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    settings.FtpWebDirectory = c.webFolder;
    settings.AuthUserFile = c.passwordFolder;
    caFile = c.ca ? (root / "ca.crt").string() : "";
    std::string log;
    const CheckResult result = Check(c.url, log);
    EXPECT_EQ(result.Outcome, c.outcome) << log << server_->ErrorLog();
    if (c.logged.starts_with("  ")) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      EXPECT_TRUE(result.Diagnosis.starts_with(c.logged)) << result.Diagnosis;
    }
    if (result.Outcome != CheckOutcome::Protected) {
      EXPECT_NE(log.find("  Diagnosis: " + result.Diagnosis.substr(0, result.Diagnosis.find('\n'))), std::string::npos)
          << log;
    }
    for (const char* password : {"Secret1", "Nope2", "Bob's"}) EXPECT_EQ(log.find(password), std::string::npos) << log;
  }
}

TEST_F(HttpCheckTest, StopEndsAStalledRequestAndThePumpRunsMeanwhile) {
  ScriptedServer stall("");
  CheckInputs in = CheckInputsOf(users, settings, "http://127.0.0.1:" + std::to_string(stall.Port()) + "/");
  in.TimeoutMs = 60000;
  int pumped = 0;
  testing::StringLog log;
  const CheckResult result = CheckProtection(in, log, {[&] { ++pumped; }, [&] { return pumped >= 3; }});
  EXPECT_EQ(result.Outcome, CheckOutcome::Stopped) << log.Text();
  EXPECT_EQ(pumped, 3);
}

// Which users the check logs in as, and where the .htpasswd would be served.
TEST(CheckInputsTest, UsersAndTheServedHtpasswdFollowTheProject) {
  UserList users;
  users.AppendUser(User("kept"));
  users.First()->Hash = "$apr1$abcdefgh$0123456789012345678901";
  users.AppendUser(User("a:b", "c"));
  users.AppendUser(User("anna", "one"));
  users.AppendUser(User("anna", "two", true));
  users.AppendUser(User("dis", "abled", true));
  ProjectSettings s;
  s.AuthName = "  Area  ";
  s.FtpServerPath = "/home/u/";
  s.AuthUserFile = "/";
  s.FtpWebDirectory = "/public_html/members/";
  const CheckInputs in = CheckInputsOf(users, s, " http://me:secret@example.test/members/ ");
  EXPECT_EQ(in.Url, "http://example.test/members/");
  EXPECT_EQ(in.Realm, "Area");
  ASSERT_TRUE(in.Member && in.Disabled);
  EXPECT_EQ(in.Member->Name + ":" + in.Member->Password, "anna:one");
  EXPECT_EQ(in.Disabled->Name, "dis") << "a disabled user of a written name proves nothing";
  EXPECT_EQ(in.HtpasswdServerPath, "/home/u/.htpasswd");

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
