// Linked into every suite that may start peers: their fixed loopback addresses and ports are
// sound only in a network of the suite's own, which tests/support/reap.py makes (ctest runs every
// suite through it). Run directly on the machine's network, such a suite could take or meet
// another program's port, so it stops at once and says how to run it.
#include <cstdio>
#include <cstdlib>

namespace {
const bool checked = [] {
    if (std::getenv("ZENTROVA_OWN_NETWORK") || std::getenv("ZENTROVA_SHARED_NETWORK"))
        return true;
    std::fprintf(stderr,
                 "This suite's peers use fixed loopback ports: run it in a network of its own, "
                 "through ctest or /usr/bin/python3 tests/support/reap.py <suite>.\n");
    std::exit(2);
}();
}
