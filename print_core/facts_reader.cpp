// The lenient rules, applied event by event:
//  - a field of the wrong JSON type reads as its default, and of two equal keys the later
//    counts (as in a parsed document);
//  - `printers`, `jobs`, `ports` take a list or a single record; only objects that hold their
//    key field (`name`, `printer`) as text are records, everything else is left out;
//  - `spooler` is present only when it is an object;
//  - `reach` entries are [flag, text] pairs; anything else is left out.
#include "facts_reader.h"

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace print_core {

namespace {

using nlohmann::json;

enum class _List { none, printers, jobs, ports };

_List _list_of(const std::string& key) {
    if (key == "printers") return _List::printers;
    if (key == "jobs") return _List::jobs;
    if (key == "ports") return _List::ports;
    return _List::none;
}

// One JSON scalar as the reader sees it.
struct _Value {
    enum Kind { null, boolean, integer, text, other } kind = null;
    bool b = false;
    std::int64_t i = 0;
    std::string* s = nullptr;
};

std::optional<std::int64_t> _as_int(const _Value& v) {
    if (v.kind == _Value::integer) return v.i;
    return std::nullopt;
}

class _Reader : public nlohmann::json_sax<json> {
public:
    explicit _Reader(Facts& f) : f_(f) {}

    bool null() override { return scalar({}); }
    bool boolean(bool b) override { return scalar({_Value::boolean, b, 0, nullptr}); }
    bool number_integer(number_integer_t n) override { return scalar({_Value::integer, false, n, nullptr}); }
    bool number_unsigned(number_unsigned_t n) override {
        if (n > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar({_Value::other, false, 0, nullptr});
        return scalar({_Value::integer, false, static_cast<std::int64_t>(n), nullptr});
    }
    bool number_float(number_float_t d, const string_t&) override {
        // Whole numbers written with a fraction ("3.0") still count; out of range does not.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return scalar({_Value::other, false, 0, nullptr});
        return scalar({_Value::integer, false, static_cast<std::int64_t>(d), nullptr});
    }
    bool string(string_t& s) override { return scalar({_Value::text, false, 0, &s}); }
    bool binary(binary_t&) override { return scalar({_Value::other, false, 0, nullptr}); }

    bool key(string_t& k) override {
        frames_.back().key = std::move(k);
        return true;
    }

    bool start_object(std::size_t) override {
        if (frames_.empty()) {
            frames_.emplace_back(Kind::top);
            return true;
        }
        Frame& at = frames_.back();
        switch (at.kind) {
            case Kind::top:
                if (at.key == "spooler") {
                    f_.spooler = Spooler{};
                    return push(Kind::spooler);
                }
                if (at.key == "reach") {
                    f_.reach.clear();
                    return push(Kind::reach);
                }
                if (_List l = _list_of(at.key); l != _List::none) {
                    clear(l);
                    return push_record(l);
                }
                set_top({_Value::other});
                return push(Kind::skip);
            case Kind::list:
                return push_record(at.list);
            case Kind::record:
                record_field({_Value::other});
                return push(Kind::skip);
            case Kind::spooler:
                spooler_field({_Value::other});
                return push(Kind::skip);
            case Kind::reach:
                f_.reach.erase(at.key);
                return push(Kind::skip);
            case Kind::pair:
                at.pair_ok = false;
                ++at.index;
                return push(Kind::skip);
            case Kind::skip:
                return push(Kind::skip);
        }
        return push(Kind::skip);
    }

    bool end_object() override {
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        if (done.kind == Kind::record && done.has_id) keep(std::move(done));
        return true;
    }

    bool start_array(std::size_t) override {
        if (frames_.empty()) return false;  // the snapshot must be an object
        Frame& at = frames_.back();
        switch (at.kind) {
            case Kind::top:
                if (_List l = _list_of(at.key); l != _List::none) {
                    clear(l);
                    Frame list(Kind::list);
                    list.list = l;
                    frames_.push_back(std::move(list));
                    return true;
                }
                set_top({_Value::other});
                return push(Kind::skip);
            case Kind::reach:
                return push(Kind::pair);
            case Kind::record:
                record_field({_Value::other});
                return push(Kind::skip);
            case Kind::spooler:
                spooler_field({_Value::other});
                return push(Kind::skip);
            case Kind::pair:
                at.pair_ok = false;
                ++at.index;
                return push(Kind::skip);
            case Kind::list:
            case Kind::skip:
                return push(Kind::skip);
        }
        return push(Kind::skip);
    }

    bool end_array() override {
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        if (done.kind != Kind::pair) return true;
        const std::string& name = frames_.back().key;
        if (done.pair_ok && done.index == 2)
            f_.reach[name] = ReachResult{done.pair_flag, std::move(done.pair_text)};
        else
            f_.reach.erase(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    struct Frame {
        enum class Kind { top, spooler, list, record, reach, pair, skip };
        explicit Frame(Kind k) : kind(k) {}

        Kind kind;
        std::string key;
        _List list = _List::none;
        std::variant<Printer, Job, Port> record;
        bool has_id = false;
        // A [flag, text] pair of `reach`.
        std::size_t index = 0;
        bool pair_ok = true;
        bool pair_flag = false;
        std::string pair_text;
    };
    using Kind = Frame::Kind;

    bool push(Kind kind) {
        frames_.emplace_back(kind);
        return true;
    }

    bool push_record(_List l) {
        Frame r(Kind::record);
        r.list = l;
        if (l == _List::jobs) r.record = Job{};
        if (l == _List::ports) r.record = Port{};
        frames_.push_back(std::move(r));
        return true;
    }

    void clear(_List l) {
        if (l == _List::printers) f_.printers.clear();
        if (l == _List::jobs) f_.jobs.clear();
        if (l == _List::ports) f_.ports.clear();
    }

    void keep(Frame&& r) {
        if (auto* p = std::get_if<Printer>(&r.record)) f_.printers.push_back(std::move(*p));
        if (auto* j = std::get_if<Job>(&r.record)) f_.jobs.push_back(std::move(*j));
        if (auto* p = std::get_if<Port>(&r.record)) f_.ports.push_back(std::move(*p));
    }

    bool scalar(const _Value& v) {
        if (frames_.empty()) return false;  // a bare value is no snapshot
        switch (frames_.back().kind) {
            case Kind::top:
                set_top(v);
                break;
            case Kind::spooler:
                spooler_field(v);
                break;
            case Kind::record:
                record_field(v);
                break;
            case Kind::reach:
                f_.reach.erase(frames_.back().key);
                break;
            case Kind::pair:
                pair_item(v);
                break;
            case Kind::list:
            case Kind::skip:
                break;
        }
        return true;
    }

    static void text(std::string& field, const _Value& v) {
        if (v.kind == _Value::text)
            field = std::move(*v.s);
        else
            field.clear();
    }

    static void flag(bool& field, const _Value& v) { field = v.kind == _Value::boolean && v.b; }

    static void number(std::int64_t& field, const _Value& v, std::int64_t fallback) {
        field = _as_int(v).value_or(fallback);
    }

    void set_top(const _Value& v) {
        const std::string& k = frames_.back().key;
        if (k == "spooler")
            f_.spooler.reset();
        else if (k == "reach")
            f_.reach.clear();
        else if (_List l = _list_of(k); l != _List::none)
            clear(l);
        else if (k == "printer_err")
            text(f_.printer_err, v);
        else if (k == "printer_err_id")
            text(f_.printer_err_id, v);
        else if (k == "job_err")
            text(f_.job_err, v);
        else if (k == "spool_dir")
            text(f_.spool_dir, v);
        else if (k == "spool_files")
            number(f_.spool_files, v, 0);
        else if (k == "spool_bytes")
            number(f_.spool_bytes, v, 0);
        else if (k == "legacy_default")
            number(f_.legacy_default, v, -1);
        else if (k == "device")
            text(f_.device, v);
        else if (k == "crashes")
            number(f_.crashes, v, 0);
        else if (k == "crash_last")
            text(f_.crash_last, v);
        else if (k == "read_err")
            text(f_.read_err, v);
        else if (k == "read_fail")
            f_.read_fail = v.kind == _Value::text ? read_failure_from_name(*v.s) : ReadFailure::none;
    }

    void spooler_field(const _Value& v) {
        const std::string& k = frames_.back().key;
        if (k == "status") text(f_.spooler->status, v);
        if (k == "start") text(f_.spooler->start, v);
    }

    void record_field(const _Value& v) {
        Frame& r = frames_.back();
        const std::string& k = r.key;
        if (auto* p = std::get_if<Printer>(&r.record)) {
            if (k == "name") {
                r.has_id = v.kind == _Value::text;
                text(p->name, v);
            } else if (k == "status")
                text(p->status, v);
            else if (k == "port")
                text(p->port, v);
            else if (k == "driver")
                text(p->driver, v);
            else if (k == "type")
                text(p->type, v);
            else if (k == "default")
                flag(p->default_, v);
            else if (k == "offline")
                flag(p->offline, v);
            else if (k == "unanswered")
                flag(p->unanswered, v);
        } else if (auto* j = std::get_if<Job>(&r.record)) {
            if (k == "printer") {
                r.has_id = v.kind == _Value::text;
                text(j->printer, v);
            } else if (k == "doc")
                text(j->doc, v);
            else if (k == "status")
                text(j->status, v);
            else if (k == "submitted")
                text(j->submitted, v);
            else if (k == "age")
                number(j->age, v, -1);
        } else if (auto* p = std::get_if<Port>(&r.record)) {
            if (k == "name") {
                r.has_id = v.kind == _Value::text;
                text(p->name, v);
            } else if (k == "host")
                text(p->host, v);
            else if (k == "number")
                number(p->number, v, 0);
            else if (k == "protocol")
                text(p->protocol, v);
        }
    }

    void pair_item(const _Value& v) {
        Frame& pr = frames_.back();
        if (pr.index == 0 && v.kind == _Value::boolean)
            pr.pair_flag = v.b;
        else if (pr.index == 1 && v.kind == _Value::text)
            pr.pair_text = std::move(*v.s);
        else
            pr.pair_ok = false;
        ++pr.index;
    }

    Facts& f_;
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<Facts> _read_facts(std::string_view text) {
    Facts f;
    _Reader reader(f);
    if (!json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    return f;
}

}  // namespace print_core
