// `winsim set`: lets a person play the printer side (clear a jam, unplug the USB cable,
// take a network printer down, hang the spooler...). Each command changes the machine under
// its lock and says what it changed.
#include <algorithm>
#include <stdexcept>

#include "actions.h"
#include "cli.h"
#include "clock.h"
#include "print_core/util/text.h"
#include "scenario.h"
#include "spool.h"

namespace winsim {

// The words listed here are matched by hand in the functions below, so a new change has to be
// added in both places.
const char* SET_USAGE =
    "usage: winsim set ROOT WHAT ...   (several changes may follow one another)\n"
    "\n"
    "  spooler running|stopped|startpending|stoppending\n"
    "  spooler automatic|manual|disabled          start type\n"
    "  spooler hang | no-answer | hang-snapshot | stop-hangs  faults of the spooler process (they end with it)\n"
    "  spooler healthy                            Running, no faults\n"
    "  printer NAME jam|unjam  paper-out|paper-in  unplug|plug  toner-low|toner-ok  door-open|door-closed\n"
    "               pause|resume  offline|online (work offline)  clear (every status flag off)\n"
    "               +FLAG|-FLAG (any PrinterStatus flag)  default\n"
    "               resume-rv=N|pause-rv=N (what Resume/Pause return)  queue-error=TEXT|queue-ok\n"
    "               keep-printed|keep-none (printed jobs stay queued as \"Printed, Retained\")\n"
    "  job add PRINTER DOCUMENT [status=TEXT] [age=SECONDS] [bytes=N]\n"
    "  job remove ID|all      job status ID TEXT\n"
    "  server NAME up|down                        a computer that shares printers (\\\\NAME\\...)\n"
    "  leftover NAME [bytes=N]                    a spool file that belongs to no job\n"
    "  crash add [days_ago=N] [source=TEXT [service=KEY]]   crash clear\n"
    "  host ADDRESS up|down|slow=MS|other_device  how it answers ping (and serve); other_device:\n"
    "                                             ping answers, no print port (the IP moved)\n"
    "  port NAME host=ADDRESS                     the printer got a new address\n"
    "  registry legacy=0|1|none  device=TEXT|none\n"
    "  policy disabled=KEY[,KEY...]|none  never_remove=0|1|none  never_default=0|1|none\n"
    "                                             what the PC's administrator forbids the tool\n"
    "\n"
    "examples:  winsim set /tmp/pc printer \"EPSON L4160 Series\" unjam\n"
    "           winsim set /tmp/pc spooler stopped   winsim set /tmp/pc host 127.0.0.21 up\n";

namespace {

using Words = std::vector<std::string>;

// Refuses the whole command line. The exception leaves transact before machine.json is written, so
// changes already made to the Machine by earlier words are dropped with it. Being noreturn, it
// lets callers use a pointer or value right after the check, and lets _int end without a return.
[[noreturn]] void _bad(const std::string& why) { throw std::invalid_argument(why); }

// "key=value" -> value when the word has that key.
bool _kv(const std::string& word, const std::string& key, std::string& value) {
    // The "=" belongs to the match, so "aged=5" does not pass for the key "age". "source=" does
    // match and gives an empty value. On false, `value` keeps what it held.
    if (!print_core::starts_with(word, key + "=")) return false;
    value = word.substr(key.size() + 1);
    return true;
}

long long _int(const std::string& s, const std::string& what) {
    try {
        std::size_t used = 0;
        long long v = std::stoll(s, &used);
        // std::stoll stops quietly at the first character it cannot use, so "12abc" would read as
        // 12; comparing the length used with the whole word refuses it. Empty text and numbers out
        // of range throw, and reach _bad below the same way.
        if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    _bad(what + " must be a whole number, not \"" + s + "\"");
}

// Switches one status flag by a name that canonical_flag knows. "Normal" is refused, as it is no
// flag that could be switched on or off.
void _flag(Printer& p, const std::string& flag, bool on) {
    auto c = canonical_flag(flag);
    if (!c || *c == "Normal") _bad("unknown status flag \"" + flag + "\"");
    // Pausing is kept in a field of its own, so +Paused and the word "pause" change the same thing
    // and "Paused" does not enter `flags` from here.
    if (*c == "Paused") {
        p.paused = on;
        return;
    }
    // Setting a flag twice or clearing one that is not set changes nothing, so the list gains no
    // duplicates and one erase is enough.
    auto it = std::find(p.flags.begin(), p.flags.end(), *c);
    if (on && it == p.flags.end()) p.flags.push_back(*c);
    if (!on && it != p.flags.end()) p.flags.erase(it);
}

void _spooler(Machine& m, const Words& w, Words& said) {
    if (w.size() < 2) _bad("spooler needs a change");
    // Words take effect from left to right and the report shows the end result: "stopped disabled"
    // ends the process and then changes the start type. Words are compared in lower case, but an
    // error quotes the word as typed.
    for (std::size_t i = 1; i < w.size(); ++i) {
        std::string a = print_core::ascii_lower(w[i]);
        if (a == "running" || a == "startpending" || a == "stoppending") {
            m.spooler.status = a == "running"        ? "Running"
                               : a == "startpending" ? "StartPending"
                                                     : "StopPending";
        } else if (a == "stopped") {
            // A stop is more than a new status: the faults belong to the process and have to end
            // with it, so this goes through end_spooler_process.
            end_spooler_process(m);
        } else if (a == "automatic" || a == "manual" || a == "disabled") {
            m.spooler.start = a == "automatic" ? "Automatic" : a == "manual" ? "Manual" : "Disabled";
        } else if (a == "hang") {
            // `hung` holds one value, so of "hang", "hang-snapshot" and "no-answer" the last one
            // given counts. stop_hangs is a field of its own and can be set beside it.
            m.faults.hung = "printer_list";
        } else if (a == "hang-snapshot") {
            m.faults.hung = "snapshot";
        } else if (a == "no-answer") {
            m.faults.hung = "no_answer";
        } else if (a == "stop-hangs") {
            m.faults.stop_hangs = true;
        } else if (a == "healthy") {
            // The start type is left alone, so a disabled spooler that is made healthy is Running
            // and still Disabled.
            m.spooler.status = "Running";
            m.faults.hung.clear();
            m.faults.stop_hangs = false;
        } else {
            _bad("spooler: unknown change \"" + w[i] + "\"");
        }
    }
    said.push_back("Print Spooler: " + m.spooler.status + ", start type " + m.spooler.start +
                   (m.faults.hung.empty() ? "" : ", hung (" + m.faults.hung + ")") +
                   (m.faults.stop_hangs ? ", stop hangs" : ""));
}

// Applies the changes to one printer in the order given. "unplug" sets the Offline status flag,
// whereas "offline" sets work_offline, a separate field. "clear" empties the flag list and leaves
// pause and work_offline as they are, so "jam pause clear" ends with a printer that is paused but
// not jammed.
void _printer(Machine& m, const Words& w, Words& said) {
    if (w.size() < 3) _bad("printer needs a name and a change");
    Printer* p = find_printer(m, w[1]);
    if (!p) _bad("no printer named \"" + w[1] + "\"");
    for (std::size_t i = 2; i < w.size(); ++i) {
        // `a` is for comparing words without regard to case. The text of queue-error is taken from
        // the word as typed, since it would lose its capitals in `a`; its key must therefore be
        // typed in lower case.
        std::string a = print_core::ascii_lower(w[i]), v;
        if (a == "jam" || a == "unjam")
            _flag(*p, "PaperJam", a == "jam");
        else if (a == "paper-out" || a == "paper-in")
            _flag(*p, "PaperOut", a == "paper-out");
        else if (a == "unplug" || a == "plug")
            _flag(*p, "Offline", a == "unplug");
        else if (a == "toner-low" || a == "toner-ok")
            _flag(*p, "TonerLow", a == "toner-low");
        else if (a == "door-open" || a == "door-closed")
            _flag(*p, "DoorOpen", a == "door-open");
        else if (a == "pause" || a == "resume")
            p->paused = a == "pause";
        else if (a == "offline" || a == "online")
            p->work_offline = a == "offline";
        else if (a == "clear")
            p->flags.clear();
        else if (a == "default")
            set_default(m, p);
        else if (a == "queue-ok")
            p->queue_error.clear();
        else if (a == "keep-printed" || a == "keep-none")
            p->keep_printed = a == "keep-printed";
        else if (!w[i].empty() && (w[i][0] == '+' || w[i][0] == '-'))
            _flag(*p, w[i].substr(1), w[i][0] == '+');
        else if (_kv(a, "resume-rv", v))
            p->resume_rv = static_cast<int>(_int(v, "resume-rv"));
        else if (_kv(a, "pause-rv", v))
            p->pause_rv = static_cast<int>(_int(v, "pause-rv"));
        else if (_kv(w[i], "queue-error", v))
            p->queue_error = v;
        else
            _bad("printer: unknown change \"" + w[i] + "\"");
    }
    // The default mark compares addresses, which works because `p` points at the machine's own
    // entry and not at a copy.
    said.push_back("\"" + p->name + "\": " + status_text(*p) + (p->work_offline ? ", work offline" : "") +
                   (p == default_printer(m) ? ", default" : ""));
}

// Adds, removes or relabels print jobs. Jobs live as files in the spool folder, not in the
// Machine, so these changes reach the disk at once and are not undone by a later exception. The
// arguments are therefore checked before a file is touched.
void _job(Machine& m, const SimRoot& r, const Words& w, Words& said) {
    if (w.size() >= 3 && w[1] == "add") {
        if (w.size() < 4) _bad("job add needs a printer and a document name");
        const Printer* p = find_printer(m, w[2]);
        if (!p) _bad("no printer named \"" + w[2] + "\"");
        SpoolJob job;
        job.printer = p->name;
        job.document = w[3];
        // The status that the printer's present state gives a new job. A status= option replaces
        // it, even with empty text.
        job.status = new_job_status(m, *p);
        job.bytes = 24576;
        long long age = 0;
        for (std::size_t i = 4; i < w.size(); ++i) {
            std::string v;
            if (_kv(w[i], "status", v))
                job.status = v;
            else if (_kv(w[i], "age", v))
                age = _int(v, "age");
            else if (_kv(w[i], "bytes", v))
                job.bytes = _int(v, "bytes");
            else
                _bad("job add: unknown option \"" + w[i] + "\"");
        }
        // The age is turned into a time after the options are read, so their order does not
        // matter. Without age= the job is submitted now.
        job.submitted = local_text(now() - std::chrono::seconds(age));
        int id = add_job(m, r.spool_dir(), job);
        said.push_back("job " + std::to_string(id) + " \"" + job.document + "\" queued on \"" + p->name +
                       "\"" + (job.status.empty() ? "" : " (" + job.status + ")"));
        return;
    }
    if (w.size() == 3 && w[1] == "remove") {
        // The list is taken before the first removal, so deleting files does not disturb the loop.
        auto jobs = list_spool(r.spool_dir()).jobs;
        int n = 0;
        // Ids are compared as text, so "7" finds job 7 and "07" does not. Jobs count only when
        // remove_job reports success; with an empty queue even "all" ends in the error below.
        for (const auto& j : jobs)
            if (w[2] == "all" || std::to_string(j.id) == w[2]) n += remove_job(r.spool_dir(), j.id) ? 1 : 0;
        if (n == 0) _bad("no job " + w[2]);
        said.push_back(std::to_string(n) + " job(s) removed");
        return;
    }
    if (w.size() == 4 && w[1] == "status") {
        // `j` is a copy, so the new status takes effect only through write_job_header.
        for (auto j : list_spool(r.spool_dir()).jobs) {
            if (std::to_string(j.id) != w[2]) continue;
            j.status = w[3];
            write_job_header(r.spool_dir(), j);
            said.push_back("job " + w[2] + ": status \"" + w[3] + "\"");
            return;
        }
        _bad("no job " + w[2]);
    }
    _bad("job: use add, remove or status");
}

void _crash(Machine& m, const Words& w, Words& said) {
    if (w.size() == 2 && w[1] == "clear") {
        m.crashes.clear();
        said.push_back("the event log holds no crash now");
        return;
    }
    if (w.size() < 2 || w[1] != "add") _bad("crash: use add or clear");
    double days = 0;
    CrashEvent e;
    // Without options the event is the spooler's own crash, under the display name this machine
    // uses.
    e.source = m.spooler.display_name;
    for (std::size_t i = 2; i < w.size(); ++i) {
        std::string v;
        if (_kv(w[i], "days_ago", v)) {
            try {
                days = std::stod(v);
            } catch (const std::exception&) {
                _bad("days_ago must be a number");
            }
        } else if (_kv(w[i], "source", v)) {
            e.source = v;
            // Because source= empties the service, service= has to follow it, as the usage shows;
            // given before it, the service would be lost.
            e.service.clear();  // another service's, unless service= says otherwise
        } else if (_kv(w[i], "service", v)) {
            e.service = v;
        } else {
            _bad("crash add: unknown option \"" + w[i] + "\"");
        }
    }
    // Part days work: days_ago=1.5 becomes 129600 seconds. The cast drops what is left below a
    // whole second.
    e.time = local_text(now() - std::chrono::seconds(static_cast<long long>(days * 86400)));
    m.crashes.push_back(e);
    said.push_back("crash event of \"" + e.source + "\" at " + e.time);
}

void _host(Machine& m, const Words& w, Words& said) {
    if (w.size() != 3) _bad("host needs an address and up, down, other_device or slow=MS");
    if (!is_loopback_v4(w[1])) _bad("hosts are 127.x.y.z addresses only");
    Host h;
    std::string v;
    if (w[2] == "up" || w[2] == "down" || w[2] == "other_device") {
        h.state = w[2];
    } else if (_kv(w[2], "slow", v)) {
        h.state = "slow";
        h.ms = static_cast<int>(_int(v, "slow"));
    } else {
        _bad("host: up, down, other_device or slow=MS");
    }
    // The entry is replaced as a whole, so going from slow=800 to "up" also drops the 800 and
    // returns `ms` to its default.
    m.hosts[w[1]] = h;
    said.push_back("host " + w[1] + ": " + w[2]);
}

// A computer that shares printers: nothing is contacted, only the snapshot's answer changes.
void _server(Machine& m, const Words& w, Words& said) {
    if (w.size() != 3 || (w[2] != "up" && w[2] != "down")) _bad("server NAME up|down");
    // The name is stored without its leading backslashes, so \\FILESRV01 or a full share path is
    // refused here and does not become a key of its own.
    if (w[1].empty() || w[1].find_first_of("\\/") != std::string::npos)
        _bad("server: a computer name, such as FILESRV01");
    m.servers[w[1]] = w[2];
    said.push_back("print server " + w[1] + ": " + w[2]);
}

void _port(Machine& m, const Words& w, Words& said) {
    std::string v;
    if (w.size() != 3 || !_kv(w[2], "host", v)) _bad("port NAME host=ADDRESS");
    if (!is_loopback_v4(v)) _bad("hosts are 127.x.y.z addresses only");
    auto it =
        std::find_if(m.ports.begin(), m.ports.end(), [&](const Port& p) { return same_name(p.name, w[1]); });
    if (it == m.ports.end()) _bad("no port named \"" + w[1] + "\"");
    it->host = v;
    // Gives a new address a host entry with default values, so the port does not point at an
    // unknown host. An address already in the table keeps its state, such as "down", and the old
    // address keeps its entry.
    if (!m.hosts.count(v)) m.hosts[v] = Host{};
    said.push_back("port " + it->name + " now points to " + v);
}

void _registry(Machine& m, const Words& w, Words& said) {
    if (w.size() < 2) _bad("registry needs legacy=... or device=...");
    for (std::size_t i = 1; i < w.size(); ++i) {
        std::string v;
        // "none" removes the value, which is different from setting it to 0; likewise "device="
        // stores an empty text while "device=none" leaves no value.
        if (_kv(w[i], "legacy", v)) {
            if (v == "none")
                m.registry.legacy_default.reset();
            else
                m.registry.legacy_default = _int(v, "legacy");
        } else if (_kv(w[i], "device", v)) {
            if (v == "none")
                m.registry.device.reset();
            else
                m.registry.device = v;
        } else {
            _bad("registry: unknown value \"" + w[i] + "\"");
        }
    }
    said.push_back(
        "LegacyDefaultPrinterMode=" +
        (m.registry.legacy_default ? std::to_string(*m.registry.legacy_default) : std::string("(not set)")) +
        ", Device=" + m.registry.device.value_or("(not set)"));
}

// HKLM\SOFTWARE\Policies\Corvelin: the values Group Policy writes (machine.h).
void _policy(Machine& m, const Words& w, Words& said) {
    if (w.size() < 2) _bad("policy needs disabled=..., never_remove=... or never_default=...");
    // Shared by the two numeric policies: "none" removes the value, and other text must be a whole
    // number.
    auto dword = [](const std::string& v, const char* what, std::optional<std::int64_t>& field) {
        if (v == "none")
            field.reset();
        else
            field = _int(v, what);
    };
    for (std::size_t i = 1; i < w.size(); ++i) {
        std::string v;
        if (_kv(w[i], "disabled", v)) {
            if (v == "none") {
                m.registry.disabled_repairs.reset();
                continue;
            }
            std::vector<std::string> keys;
            // Splits at commas and skips empty pieces. For "a,,b" it takes "a" at 0, finds nothing
            // at 2 and takes "b" at 3. When no comma is left, the minimum turns npos into the
            // text's length, so the last piece is taken and `at` passes the end.
            for (std::size_t at = 0; at <= v.size();) {
                const std::size_t comma = std::min(v.find(',', at), v.size());
                if (comma > at) keys.push_back(v.substr(at, comma - at));
                at = comma + 1;
            }
            // "disabled=" arrives here with no keys and stores an empty list, which is a value
            // that is set, unlike "none".
            m.registry.disabled_repairs = keys;
        } else if (_kv(w[i], "never_remove", v)) {
            dword(v, "never_remove", m.registry.never_remove_printers);
        } else if (_kv(w[i], "never_default", v)) {
            dword(v, "never_default", m.registry.never_change_default);
        } else {
            _bad("policy: unknown value \"" + w[i] + "\"");
        }
    }
    const auto shown = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "(not set)"; };
    said.push_back("DisabledRepairs=" +
                   (m.registry.disabled_repairs ? print_core::join(*m.registry.disabled_repairs, ",") : "(not set)") +
                   ", NeverRemovePrinters=" + shown(m.registry.never_remove_printers) +
                   ", NeverChangeDefaultPrinter=" + shown(m.registry.never_change_default));
}

// Jobs held by a printer fault start again once the printer is ready (as Windows restarts
// them), and every waiting job on a ready printer prints.
void _release(Machine& m, const SimRoot& r, const std::vector<std::string>& was_blocked, Words& said) {
    // Clears the status of a job when its printer was not ready before the change and is ready
    // now. Jobs without a status or already printed are passed over. A status set by hand on a
    // printer that was ready all along stays, because that printer is not in `was_blocked`.
    for (auto j : list_spool(r.spool_dir()).jobs) {
        if (j.status.empty() || job_printed(j)) continue;
        const Printer* p = find_printer(m, j.printer);
        if (!p || !printer_ready(m, *p)) continue;
        if (std::find(was_blocked.begin(), was_blocked.end(), p->name) == was_blocked.end()) continue;
        j.status.clear();
        write_job_header(r.spool_dir(), j);
    }
    if (was_blocked.empty()) return;
    // Runs after the statuses are cleared and written, so that drain_ready_jobs finds the released
    // jobs without their old fault status.
    if (int n = drain_ready_jobs(m, r, was_blocked))
        said.push_back(std::to_string(n) + " waiting job(s) printed");
}

}  // namespace

// Runs one command as a single transaction and returns the lines that tell what changed. The lock
// is held from the first look at the printers to the last write, covering the spool files too.
// Returning true has the machine saved; an exception from _bad passes through to the caller and
// leaves machine.json unwritten.
std::vector<std::string> apply_set(const SimRoot& r, const std::vector<std::string>& words) {
    if (words.empty()) _bad("nothing to change");
    Words said;
    transact(r, [&](Machine& m) {
        // Taken before the change, since afterwards it can no longer be told which printers were
        // held up. Names are kept, as _release looks the printers up again.
        std::vector<std::string> blocked;
        for (const auto& p : m.printers)
            if (!printer_ready(m, p)) blocked.push_back(p.name);
        const std::string& what = words[0];
        if (what == "spooler")
            _spooler(m, words, said);
        else if (what == "printer")
            _printer(m, words, said);
        else if (what == "job")
            _job(m, r, words, said);
        else if (what == "leftover") {
            if (words.size() < 2) _bad("leftover needs a file name");
            std::string v;
            long long bytes = words.size() > 2 && _kv(words[2], "bytes", v) ? _int(v, "bytes") : 4096;
            // The file must land in the spool folder itself, so both kinds of slash are refused
            // before the name is joined to a path.
            if (words[1].find_first_of("/\\") != std::string::npos) _bad("a file name, not a path");
            add_leftover(r.spool_dir(), words[1], bytes);
            said.push_back("leftover file " + words[1] + " in the spool folder");
        } else if (what == "crash")
            _crash(m, words, said);
        else if (what == "host")
            _host(m, words, said);
        else if (what == "port")
            _port(m, words, said);
        else if (what == "server")
            _server(m, words, said);
        else if (what == "registry")
            _registry(m, words, said);
        else if (what == "policy")
            _policy(m, words, said);
        else
            _bad("unknown thing to set: \"" + what + "\"");
        // Done for each kind of change, not just "printer", because readiness is judged from the
        // whole machine as well as from the printer.
        _release(m, r, blocked, said);
        // Noted after the change has gone through, so a refused command leaves no note in the
        // saved machine.
        note(m, "set: " + print_core::join(words, " "));
        return true;
    });
    return said;
}

}  // namespace winsim
