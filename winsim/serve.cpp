// `winsim serve`: a loopback TCP listener for each network printer that is on, so the
// tool's connection probe finds an open print port. Follows the machine as it changes
// (winsim set ... host ADDR down closes the listener) and ends on SIGTERM or SIGINT.
#include <iostream>
#include <map>

#include "cli.h"
#include "os.h"
#include "scenario.h"

namespace winsim {

namespace {

constexpr int POLL_MS = 250;
// When polls run their full 250 ms, 4 of them make a change to machine.json take effect within
// about a second.
constexpr int RELOAD_EVERY = 4;  // polls between re-reads of machine.json

struct Endpoint {
    std::string address;
    int port = 0;
    std::string printer;
    std::string key() const { return address + ":" + std::to_string(port); }
};

// Follows each printer to its port and on to its host. A printer drops out when the port is
// unknown or names no host, or when the host is unlisted or takes no print jobs.
std::map<std::string, Endpoint> _wanted(const Machine& m) {
    std::map<std::string, Endpoint> out;
    for (const auto& p : m.printers) {
        const Port* port = find_port(m, p.port);
        if (!port || port->host.empty()) continue;
        auto h = m.hosts.find(port->host);
        if (h == m.hosts.end() || !takes_print_jobs(h->second)) continue;
        // A port number of 0 falls back to 9100.
        Endpoint e{port->host, static_cast<int>(port->number ? port->number : 9100), p.name};
        // Tested again here because machine.json can change after init_root checked its addresses.
        if (!is_loopback_v4(e.address)) {
            std::cerr << "serve: skipping " << e.key() << " (not a 127.x.y.z address)\n";
            continue;
        }
        // When two printers share an address and port, emplace keeps the first, so one listener
        // stands for both.
        out.emplace(e.key(), e);
    }
    return out;
}

}  // namespace

int serve(const SimRoot& r) {
    os::install_stop_handler();
    std::map<std::string, os::ListenerPtr> open;
    // Endpoints whose failure has been reported. They are tried again at each reload, but the
    // message is not repeated until a success has cleared the entry.
    std::map<std::string, Endpoint> failed;
    std::vector<std::string> order;
    std::cout << "serve: listening for the network printers of " << r.root.string() << " (Ctrl+C ends)"
              << std::endl;
    for (int tick = 0; !os::stop_requested(); ++tick) {
        // Tick 0 loads at once, then ticks 4, 8 and so on.
        if (tick % RELOAD_EVERY == 0) {
            auto wanted = _wanted(load_machine(r));
            for (auto it = open.begin(); it != open.end();) {
                if (wanted.count(it->first)) {
                    ++it;
                    continue;
                }
                std::cout << "serve: closed " << it->first << std::endl;
                // erase returns the next position; stepping on from the erased one would be
                // undefined.
                it = open.erase(it);
            }
            for (const auto& [key, e] : wanted) {
                if (open.count(key)) continue;
                std::string error;
                auto l = os::listen_tcp(e.address, e.port, error);
                if (!l) {
                    if (!failed.count(key))
                        std::cerr << "serve: cannot listen on " << key << ": " << error << std::endl;
                    failed[key] = e;
                    continue;
                }
                failed.erase(key);
                open[key] = l;
                std::cout << "serve: listening on " << key << " for \"" << e.printer << "\"" << std::endl;
            }
            // Rebuilt after each change to `open`: a key left over from a closed listener would
            // make open[key] below insert an empty entry.
            order.clear();
            for (const auto& [key, l] : open) order.push_back(key);
            if (tick == 0) std::cout << "serve: ready" << std::endl;  // the first listeners are up
        }
        std::vector<os::ListenerPtr> ls;
        // ls is filled in the sequence of `order`, so index i means the same listener in ls, taken
        // and order.
        for (const auto& key : order) ls.push_back(open[key]);
        auto taken = os::accept_pending(ls, POLL_MS);
        for (std::size_t i = 0; i < taken.size(); ++i)
            if (taken[i]) std::cout << "serve: " << order[i] << " answered a connection" << std::endl;
    }
    std::cout << "serve: stopped" << std::endl;
    return 0;
}

}  // namespace winsim
