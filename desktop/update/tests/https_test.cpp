// The libcurl client against a loopback HTTPS server with a throwaway certificate authority made
// for the test: the whole road from the manifest to an installed build, and the refusals of the
// client (an unknown authority, plain http, a redirect to plain http, an error status, a body that
// breaks off).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/i18n/i18n.h"
#include "desktop/update/tests/release_fixture.h"

namespace tsm_update_test {
namespace {

// Serves the folder `site` on a free loopback port; a few paths behave badly on purpose.
constexpr const char* kServerScript = R"(
import http.server, os, ssl, sys
site, cert, key = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=site, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path == '/cut':
            self.send_response(200)
            self.send_header('Content-Length', '100000')
            self.end_headers()
            self.wfile.write(b'x' * 10)
            self.wfile.flush()
            self.close_connection = True
            return
        if self.path == '/to-plain':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:%d/tessomar/version.json' % self.server.server_port)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
)";

// Gives back the raw status of the shell; callers only compare it with 0, which a chain joined by
// && returns when each of its parts succeeded.
int sh(const std::string& command) { return std::system(command.c_str()); }

// The constructor makes the certificates with openssl, starts python3 as a child and blocks until
// that child reports its port; the destructor ends the child. Everything lives under `dir`, so
// that folder has to outlast the server, and a test asserts ok() before it uses base().
class LoopbackServer {
 public:
  explicit LoopbackServer(const fs::path& dir) : site_(dir / "site") {
    fs::create_directories(site_);
    // The client compares the certificate with the host in the URL, so the certificate has to name
    // the address that base() uses.
    tsm_test::write_file(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\n");
    tsm_test::write_file(dir / "server.py", kServerScript);
    const std::string d = dir.string();
    const std::string quiet = " >/dev/null 2>&1";
    // -nodes leaves the keys without a passphrase, so neither openssl nor the server stops to ask
    // for one.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // Three steps, each needing the files of the one before: a self-signed authority, a key and
    // request for the server, then the request signed by the authority with the address from
    // ext.cnf. Each repeats the cd because each runs in a shell of its own, and the first failure
    // skips the rest.
    ok_ = sh("cd '" + d + "' && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=tsm-test-ca" + quiet) == 0 &&
          sh("cd '" + d + "' && openssl req -new" + ec + " -keyout srv.key -out srv.csr -subj /CN=127.0.0.1" + quiet) == 0 &&
          sh("cd '" + d + "' && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2"
             " -extfile ext.cnf" + quiet) == 0;
    ca_ = dir / "ca.pem";
    if (!ok_) return;
    int out[2];
    if (::pipe(out) != 0) return;
    // The child's standard output becomes the pipe. The parent must close its own copy of the
    // write end before reading, or a child that dies early, say with 127 because python3 is
    // absent, would never show as end of file and the read would hang.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const std::string script = (dir / "server.py").string();
      const std::string cert = (dir / "srv.pem").string();
      const std::string key = (dir / "srv.key").string();
      ::execlp("python3", "python3", script.c_str(), site_.c_str(), cert.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // The port line is the server's sign that it listens.
    std::string line;
    // Reading byte by byte stops at the newline; the server keeps running, so waiting for end of
    // file would block.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    // If the child ended without printing, the line is empty, atoi gives 0 and ok() turns false.
    port_ = std::atoi(line.c_str());
    ok_ = port_ > 0;
  }
  ~LoopbackServer() {
    // Without a child pid_ is still -1, and kill with -1 would signal every process the user may
    // reach. The waitpid keeps a zombie from staying behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }
  const fs::path& ca() const { return ca_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // `path` is relative to the site folder. The server looks files up at each request, so they can
  // be added while it runs.
  void put(const std::string& path, const std::string& bytes) const {
    fs::create_directories((site_ / path).parent_path());
    tsm_test::write_file(site_ / path, bytes);
  }

 private:
  fs::path site_;
  fs::path ca_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

// Clearing the path on the way out keeps a later test in the same process from trusting this
// authority.
struct CaScope {
  explicit CaScope(const fs::path& ca) { set_ca_file_for_tests(ca.string()); }
  ~CaScope() { set_ca_file_for_tests(""); }
};

TEST(UpdateHttps, ManifestDownloadAndInstallOverLoopback) {
  tsm_test::TempDir tmp;
  LoopbackServer server(tmp.path());
  ASSERT_TRUE(server.ok());
  CaScope ca(server.ca());
  SigningKey key;

  Release release{"1.0.0", server.base() + "/dl/tessomar-1.0.0.tar.gz", std::nullopt, std::nullopt, std::nullopt};
  const std::string archive = make_archive(build_entries("tessomar-1.0.0", "new"));
  // The signature covers the archive's hash, so the archive has to be final before this line.
  release.signature = key.sign_entry(release, archive);
  server.put("dl/tessomar-1.0.0.tar.gz", archive);
  // The layout of sha256sum: the hash, two spaces, the file name.
  server.put("dl/tessomar-1.0.0.tar.gz.sha256", tessomar_common::sha256_hex(archive) + "  tessomar-1.0.0.tar.gz\n");
  server.put("tessomar/version.json", "{\"version\":\"1.0.0\",\"" + std::string(kPlatformKey) + "\":{\"desktop\":\"" +
                                          release.url + "\",\"desktop_sig\":\"" + *release.signature +
                                          "\",\"desktop_size\":" + std::to_string(archive.size()) + "}}");

  CurlNet net;
  // 0.4.18 is older than the manifest's 1.0.0, so the answer must hold Available; std::get below
  // throws on anything else.
  Fallible<CheckOutcome> checked = check(net, server.base(), "0.4.18");
  ASSERT_TRUE(checked.ok()) << checked.error().message;
  const Release found = std::get<Available>(checked.value()).release;
  // `release` was built without a size, so this value can only come from desktop_size in the
  // manifest.
  EXPECT_EQ(found.size, archive.size());
  Fallible<fs::path> staged = download_and_verify(net, found, tmp / "data" / "updates");
  ASSERT_TRUE(staged.ok()) << staged.error().message;

  const fs::path root = tmp / "opt" / "tessomar";
  fs::create_directories(root);
  for (std::string_view name : {kInstallMarker, kProgramName, kCompanionName}) tsm_test::write_file(root / name, "old");
  Fallible<fs::path> installed = install(staged.value(), root, tmp / "install.lock");
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  EXPECT_EQ(tsm_test::read_file(root / std::string(kProgramName)), "program new");
}

TEST(UpdateHttps, ClientRefusals) {
  tsm_test::TempDir tmp;
  LoopbackServer server(tmp.path());
  ASSERT_TRUE(server.ok());
  server.put("tessomar/version.json", "{\"version\":\"0.0.1\"}");
  CurlNet net;
  // An empty detail leaves just the fixed start of the message, so the checks don't depend on
  // libcurl's wording.
  const std::string request_failed = i18n::trf("update.err_request", {{"e", ""}});
  // The "body:" mark keeps a fetched text from passing for an error message.
  auto text_of = [&](const std::string& url) {
    Fallible<std::string> got = http_get_string(net, url);
    return !got.ok() ? got.error().message : "body:" + got.value();
  };
  // The throwaway authority is unknown to the system's roots.
  EXPECT_TRUE(text_of(server.base() + "/tessomar/version.json").starts_with(request_failed));
  // Set only after the check above, which needs the authority to be still unknown. From here on a
  // refusal can't be blamed on the certificate.
  CaScope ca(server.ca());
  EXPECT_EQ(text_of(server.base() + "/tessomar/version.json"), "body:{\"version\":\"0.0.1\"}");
  // In turn: a 404, a redirect from https to http, plain http to the same port (the text after the
  // last colon of base()), and a scheme that is not http at all.
  for (const std::string& url : {server.base() + "/missing", server.base() + "/to-plain",
                                 "http://127.0.0.1:" + server.base().substr(server.base().rfind(':') + 1) + "/tessomar/version.json",
                                 std::string("file:///etc/hostname")}) {
    EXPECT_TRUE(text_of(url).starts_with(request_failed)) << url << ": " << text_of(url);
  }
  // The server promises 100000 bytes, sends 10 and closes. The promised length is below the cap of
  // 1048576, so the failure is the broken body and not its size.
  Fetched cut = net.get(server.base() + "/cut", std::chrono::seconds(60), 1 << 20);
  EXPECT_EQ(cut.failure, Fetched::Failure::read) << cut.detail;
  // The manifest is 19 bytes long, so a cap of 5 is passed although the same address was fetched
  // in full above.
  Fetched capped = net.get(server.base() + "/tessomar/version.json", std::chrono::seconds(60), 5);
  EXPECT_EQ(capped.failure, Fetched::Failure::too_big);
}

}  // namespace
}  // namespace tsm_update_test
