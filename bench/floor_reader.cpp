// The floors the open benchmark holds the project open against, in the same process model as the
// open (one fresh process, no ignore rules, hidden names skipped):
//   floor_reader read <threads> <root>  lists the folder tree on one thread, then opens, reads
//                                       whole and SHA-256-hashes every file on <threads> threads
//   floor_reader stat <root>            lists the folder tree and stats every file, twice; prints
//                                       the second pass's own wall and CPU seconds (the floor of a
//                                       rescan inside a process that already listed the folder)

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/cpu_time.h"
#include "platform/fd.h"

namespace {

struct Lister {
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  bool stat_files = false;

  void list(platform::Fd dir, const std::string& path) {
    DIR* d = ::fdopendir(dir.get());
    if (d == nullptr) return;
    dir.release();  // the listing owns it from here, and closedir closes it
    while (const struct dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string child = path + "/" + e->d_name;
      if (e->d_type == DT_DIR) {
        platform::Fd sub(::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.valid()) list(std::move(sub), child);
      } else if (e->d_type == DT_REG) {
        if (stat_files) {
          struct stat st{};
          if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            bytes += static_cast<std::uint64_t>(st.st_size);
        }
        files.push_back(std::move(child));
      }
    }
    ::closedir(d);
  }

  void list_root(const char* root) {
    platform::Fd fd(::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) std::exit(1);
    list(std::move(fd), root);
  }
};

// Reads and hashes the files whose index the shared counter hands out; the first digest byte of
// each is summed so that nothing can be left out. The algorithm is looked up once and each thread
// keeps one context, as the open does: naming it per digest takes a lock all threads share, which
// would make the floor slower than it need be.
unsigned hash_files(const std::vector<std::string>& files, std::atomic<std::size_t>& next, const EVP_MD* sha256) {
  std::string bytes;
  unsigned sum = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) std::exit(1);
  for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
    platform::Fd fd(::open(files[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat st{};
    bytes.resize(::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    std::size_t have = 0;
    for (;;) {
      if (have == bytes.size()) bytes.resize(have + 65536);
      ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    fd.reset();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestInit_ex(ctx, sha256, nullptr) != 1 || EVP_DigestUpdate(ctx, bytes.data(), have) != 1 ||
        EVP_DigestFinal_ex(ctx, digest, &len) != 1)
      std::exit(1);
    sum += digest[0];
  }
  EVP_MD_CTX_free(ctx);
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "stat") == 0) {
    Lister first;
    first.stat_files = true;
    first.list_root(argv[2]);
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_seconds_now();
    Lister again;
    again.stat_files = true;
    again.list_root(argv[2]);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.6f %.6f %zu\n", wall, cpu_seconds_now() - c0, again.files.size());
    return again.bytes == first.bytes ? 0 : 1;
  }
  if (argc != 4 || std::strcmp(argv[1], "read") != 0) {
    std::fputs("usage: floor_reader read <threads> <root> | floor_reader stat <root>\n", stderr);
    return 2;
  }
  int threads = std::max(1, std::atoi(argv[2]));
  Lister lister;
  lister.list_root(argv[3]);
  const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (sha256 == nullptr) return 1;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> sum{0};
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back([&] { sum += hash_files(lister.files, next, sha256); });
  sum += hash_files(lister.files, next, sha256);
  for (std::thread& t : pool) t.join();
  std::printf("%zu %u\n", lister.files.size(), sum.load());
  return 0;
}
