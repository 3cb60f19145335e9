// Peak resident memory of one download, measured in a process of its own so
// that nothing else the benchmarks hold counts: signs in without a request,
// downloads the book from the benchmark's loopback server and prints
//   rss_before_kb=<resident size before> peak_kb=<peak resident size> contacts=<count>
// Usage: pellucard_bench_rss <host:port> <user id>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "clock.h"
#include "model.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
long statusKb(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0) kb = std::atol(line + length);
  std::fclose(status);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <host:port> <user id>\n", argv[0]);
    return 2;
  }
  try {
    TYContacts contacts;
    contacts.ConsumerKey = "bench-consumer-key";
    contacts.ConsumerSecret = "bench-consumer-secret";
    contacts.Token = "bench-token";
    contacts.TokenSecret = "bench-token-secret";
    contacts.SessionHandle = "bench-session";
    contacts.UserGuid = argv[2];
    contacts.TokenIssued = LocalClockSeconds();
    contacts.TokenExpiresIn = 3600;
    contacts.Service.loginHost = argv[1];
    contacts.Service.apiHost = argv[1];

    const long before = statusKb("VmRSS:");
    if (!contacts.Download()) {
      std::fprintf(stderr, "Download returned false\n");
      return 1;
    }
    // VmHWM, not getrusage's ru_maxrss: the latter also holds the resident
    // size of the parent at the fork that started this process.
    std::printf("rss_before_kb=%ld peak_kb=%ld contacts=%d\n", before, statusKb("VmHWM:"),
                contacts.ContactCount());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
