// The lenient rules, applied event by event:
//  - a field of the wrong JSON type reads as its default, and of two equal keys the later
//    counts (as in a parsed document);
//  - `printers`, `jobs`, `ports`, `crash_events`, `slow_reads` take a list or a single record;
//    only objects that hold their key field (`name`, `printer`, `utc`, `read` with a known
//    name) as text are records, everything else is left out;
//  - `own_kills`, `spool_others` and `policy_disabled` are lists of texts; anything else in
//    them is left out;
//  - `spooler` is present only when it is an object;
//  - `reach` entries are [flag, text] pairs, or [flag, text, flag] with the ping-only flag;
//    anything else is left out.
//
// The text itself is scanned by json_scanner.h rather than by the JSON library's parser (why
// is said there).
#include "facts_reader.h"

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "print_core/util/json_scanner.h"

namespace print_core {

namespace {

using nlohmann::json;
using namespace std::string_view_literals;

// `none` means that the key does not hold a list of records.
enum class List { none, printers, jobs, ports, crashes, slow };

constexpr std::string_view OWN_KILLS = "own_kills";
constexpr std::string_view SPOOL_OTHERS = "spool_others";
constexpr std::string_view POLICY_DISABLED = "policy_disabled";

List _list_of(const std::string& key) {
    if (key == "printers"sv) return List::printers;
    if (key == "jobs"sv) return List::jobs;
    if (key == "ports"sv) return List::ports;
    if (key == "crash_events"sv) return List::crashes;
    if (key == "slow_reads"sv) return List::slow;
    return List::none;
}

// One JSON scalar as the reader sees it.
struct Value {
    // `other` is a value that no field accepts: a nested object or array, binary data or a number
    // out of range. Passing it to a field resets that field to its default.
    enum Kind { null, boolean, integer, text, other } kind = null;
    bool b = false;
    std::int64_t i = 0;
    // Set only for `text`. It points at the string handed to the handler, so it is good for that
    // one call and may be moved from.
    std::string* s = nullptr;
};

std::optional<std::int64_t> _as_int(const Value& v) {
    if (v.kind == Value::integer) return v.i;
    return std::nullopt;
}

// Fills a Facts from parse events with a stack of frames, one for each open object or array. The
// top frame's kind decides what an event means. Each accepted start pushes one frame and each end
// pops one, even for content that is ignored, or the stack would lose step. For
// {"jobs":[{"printer":"HP","age":5}]} the frames are top, list and record; the fields fill a Job,
// which joins f_.jobs when its object closes.
class Reader final : public nlohmann::json_sax<json> {
public:
    explicit Reader(Facts& f) : f_(f) {}

    bool null() override { return scalar({}); }
    bool boolean(bool b) override { return scalar({Value::boolean, b, 0, nullptr}); }
    bool number_integer(number_integer_t n) override { return scalar({Value::integer, false, n, nullptr}); }
    bool number_unsigned(number_unsigned_t n) override {
        // Past the signed maximum the cast could not keep the value, so the field falls back to
        // its default.
        if (n > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar({Value::other, false, 0, nullptr});
        return scalar({Value::integer, false, static_cast<std::int64_t>(n), nullptr});
    }
    bool number_float(number_float_t d, const string_t&) override {
        // Whole numbers written with a fraction ("3.0") still count; out of range does not.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return scalar({Value::other, false, 0, nullptr});
        // The limits lie just inside the 64-bit range, about 9.22e18, because converting a larger
        // double would be undefined. The fraction is cut off towards zero: 3.7 reads as 3.
        return scalar({Value::integer, false, static_cast<std::int64_t>(d), nullptr});
    }
    bool string(string_t& s) override { return scalar({Value::text, false, 0, &s}); }
    bool binary(binary_t&) override { return scalar({Value::other, false, 0, nullptr}); }

    // The key is kept in the enclosing frame, where it is still available while a nested value is
    // read; end_array needs this for `reach`.
    bool key(string_t& k) override {
        frames_.back().key = std::move(k);
        return true;
    }

    bool start_object(std::size_t) override {
        // The first object is the snapshot itself.
        if (frames_.empty()) {
            frames_.emplace_back(Kind::top);
            return true;
        }
        Frame& at = frames_.back();
        switch (at.kind) {
            case Kind::top:
                if (at.key == "spooler"sv) {
                    // A fresh Spooler, so that a repeated key keeps nothing of the earlier object.
                    f_.spooler = Spooler{};
                    return push(Kind::spooler);
                }
                if (at.key == "reach"sv) {
                    f_.reach.clear();
                    return push(Kind::reach);
                }
                if (List l = _list_of(at.key); l != List::none) {
                    // A single record in place of a list: the record frame goes directly on the
                    // top frame, and end_object stores it just like a list member.
                    // {"printers":{"name":"A"}} gives one printer.
                    clear(l);
                    return push_record(l);
                }
                // No remaining top-level field takes an object, so the field is reset and the skip
                // frame swallows the contents.
                set_top({Value::other});
                return push(Kind::skip);
            case Kind::list:
                return push_record(at.list);
            case Kind::record:
                record_field({Value::other});
                return push(Kind::skip);
            case Kind::spooler:
                spooler_field({Value::other});
                return push(Kind::skip);
            case Kind::reach:
                // An object is no valid entry. Erasing makes it also cancel an earlier valid entry
                // of the same name.
                f_.reach.erase(at.key);
                return push(Kind::skip);
            case Kind::pair:
                // The pair is spoiled for good, but its frame stays until the array closes, and
                // end_array then drops the entry.
                at.pair_ok = false;
                ++at.index;
                return push(Kind::skip);
            case Kind::texts:
            case Kind::skip:
                return push(Kind::skip);
        }
        return push(Kind::skip);
    }

    bool end_object() override {
        Frame& done = frames_.back();
        // A record is stored only at its end, because its key field may come after the other
        // fields. `done` is moved from here and popped at once.
        if (done.kind == Kind::record && done.has_id) keep(std::move(done));
        frames_.pop_back();
        return true;
    }

    bool start_array(std::size_t) override {
        if (frames_.empty()) return false;  // the snapshot must be an object
        Frame& at = frames_.back();
        switch (at.kind) {
            case Kind::top:
                if (List l = _list_of(at.key); l != List::none) {
                    clear(l);
                    // emplace_back can relocate the frames, so `at` must not be used after it; the
                    // list is taken from `l`.
                    frames_.emplace_back(Kind::list).list = l;
                    return true;
                }
                if (std::vector<std::string>* list = texts_of(at.key)) {
                    list->clear();
                    frames_.emplace_back(Kind::texts).texts = list;
                    return true;
                }
                set_top({Value::other});
                return push(Kind::skip);
            case Kind::reach:
                // The printer's name stays behind as the key of the `reach` frame below.
                return push(Kind::pair);
            case Kind::record:
                record_field({Value::other});
                return push(Kind::skip);
            case Kind::spooler:
                spooler_field({Value::other});
                return push(Kind::skip);
            case Kind::pair:
                at.pair_ok = false;
                ++at.index;
                return push(Kind::skip);
            // An array inside a list is ignored with all it holds, so [[{"name":"A"}]] under
            // `printers` yields no printer.
            case Kind::list:
            case Kind::texts:
            case Kind::skip:
                return push(Kind::skip);
        }
        return push(Kind::skip);
    }

    bool end_array() override {
        Frame& done = frames_.back();
        if (done.kind == Kind::pair) {
            // The frame below the pair is the `reach` frame, whose key names the entry. The
            // reference must be used before pop_back.
            const std::string& name = frames_[frames_.size() - 2].key;
            // The index has counted the items: [true, ""] ends at 2 and is stored with ping-only
            // false, while [true] ends at 1 and is erased along with any earlier entry of that
            // name.
            if (done.pair_ok && (done.index == 2 || done.index == 3))
                f_.reach[name] = ReachResult{done.pair_flag, std::move(done.pair_text), done.pair_ping_only};
            else
                f_.reach.erase(name);
        }
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // One open object or array. Which of the fields mean anything depends on `kind`.
    struct Frame {
        enum class Kind { top, spooler, list, record, reach, pair, texts, skip };
        explicit Frame(Kind k) : kind(k) {}

        Kind kind;
        std::string key;
        List list = List::none;
        // Points into the Facts being filled, so a text can be appended without looking up the key
        // again.
        std::vector<std::string>* texts = nullptr;  // the list a `texts` frame fills
        // Starts out as a Printer, the first alternative, which is why push_record has no line for
        // printers.
        std::variant<Printer, Job, Port, CrashEvent, SlowRead> record;
        // Follows the latest occurrence of the key field: a second `name` that is not text takes
        // the mark away again.
        bool has_id = false;
        // A [flag, text] pair of `reach`.
        std::size_t index = 0;
        // Once false it is never set back, so one bad item rejects the whole entry.
        bool pair_ok = true;
        bool pair_flag = false;
        std::string pair_text;
        bool pair_ping_only = false;
    };
    using Kind = Frame::Kind;

    // Gives null for a key that holds no list of texts. Both start_array and set_top use it, so a
    // new list of texts needs adding only here.
    std::vector<std::string>* texts_of(const std::string& key) {
        if (key == OWN_KILLS) return &f_.own_kills;
        if (key == SPOOL_OTHERS) return &f_.spool_others;
        if (key == POLICY_DISABLED) return &f_.policy_disabled;
        return nullptr;
    }

    // Returns true, the signal to go on, so that handlers can end with it.
    bool push(Kind kind) {
        frames_.emplace_back(kind);
        return true;
    }

    // The list is passed by value because emplace_back may move the frame that the caller read it
    // from.
    bool push_record(List l) {
        Frame& r = frames_.emplace_back(Kind::record);
        r.list = l;
        if (l == List::jobs) r.record.emplace<Job>();
        if (l == List::ports) r.record.emplace<Port>();
        if (l == List::crashes) r.record.emplace<CrashEvent>();
        if (l == List::slow) r.record.emplace<SlowRead>();
        return true;
    }

    // Called whenever a list's key brings a value, so of two equal keys the later replaces the
    // earlier, even if it is null.
    void clear(List l) {
        if (l == List::printers) f_.printers.clear();
        if (l == List::jobs) f_.jobs.clear();
        if (l == List::ports) f_.ports.clear();
        if (l == List::crashes) f_.crash_events.clear();
        if (l == List::slow) f_.slow_reads.clear();
    }

    // The variant holds one type at a time, so exactly one of these lines applies.
    void keep(Frame&& r) {
        if (auto* p = std::get_if<Printer>(&r.record)) f_.printers.push_back(std::move(*p));
        if (auto* j = std::get_if<Job>(&r.record)) f_.jobs.push_back(std::move(*j));
        if (auto* p = std::get_if<Port>(&r.record)) f_.ports.push_back(std::move(*p));
        if (auto* e = std::get_if<CrashEvent>(&r.record)) f_.crash_events.push_back(std::move(*e));
        if (auto* w = std::get_if<SlowRead>(&r.record)) f_.slow_reads.push_back(std::move(*w));
    }

    // Sends a plain value to whatever the open frame stands for. Unusable values are dropped
    // without stopping the read; only a value outside any object is refused.
    bool scalar(const Value& v) {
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
            // A plain value is no pair, and it cancels an earlier entry of the same name.
            case Kind::reach:
                f_.reach.erase(frames_.back().key);
                break;
            case Kind::pair:
                pair_item(v);
                break;
            case Kind::texts:
                if (v.kind == Value::text) frames_.back().texts->push_back(std::move(*v.s));
                break;
            case Kind::list:
            case Kind::skip:
                break;
        }
        return true;
    }

    // A value of another type empties the field and does not leave it alone, otherwise an earlier
    // duplicate would survive. Text is moved out, so `v` must not be read again afterwards.
    static void text(std::string& field, const Value& v) {
        if (v.kind == Value::text)
            field = std::move(*v.s);
        else
            field.clear();
    }

    static void flag(bool& field, const Value& v) { field = v.kind == Value::boolean && v.b; }

    // The fallback depends on the field: -1 keeps "not given" apart from a real 0, as for
    // `legacy_default`, `spool_orphans`, `age` and `id`, while sizes and counts such as
    // `spool_files` use 0.
    static void number(std::int64_t& field, const Value& v, std::int64_t fallback) {
        field = _as_int(v).value_or(fallback);
    }

    // Gets plain values, and also `other` for an object or array that the field cannot take. For
    // `spooler`, `reach` and the lists any value arriving here is of the wrong shape and just
    // clears them. Unknown keys match nothing and are ignored.
    void set_top(const Value& v) {
        const std::string& k = frames_.back().key;
        if (k == "spooler"sv)
            f_.spooler.reset();
        else if (k == "reach"sv)
            f_.reach.clear();
        else if (List l = _list_of(k); l != List::none)
            clear(l);
        else if (k == "printer_err"sv)
            text(f_.printer_err, v);
        else if (k == "printer_err_id"sv)
            text(f_.printer_err_id, v);
        else if (k == "job_err"sv)
            text(f_.job_err, v);
        else if (k == "cim_err"sv)
            text(f_.cim_err, v);
        else if (k == "crash_err"sv)
            text(f_.crash_err, v);
        else if (k == "spool_dir"sv)
            text(f_.spool_dir, v);
        else if (k == "spool_files"sv)
            number(f_.spool_files, v, 0);
        else if (k == "spool_bytes"sv)
            number(f_.spool_bytes, v, 0);
        else if (k == "legacy_default"sv)
            number(f_.legacy_default, v, -1);
        else if (k == "device"sv)
            text(f_.device, v);
        else if (k == "policy_never_remove"sv)
            flag(f_.policy_never_remove, v);
        else if (k == "policy_never_default"sv)
            flag(f_.policy_never_default, v);
        else if (k == "crashes"sv)
            number(f_.crashes, v, 0);
        else if (k == "crash_last"sv)
            text(f_.crash_last, v);
        else if (k == "language_mode"sv)
            text(f_.language_mode, v);
        else if (std::vector<std::string>* list = texts_of(k))
            list->clear();
        else if (k == "spool_err"sv)
            text(f_.spool_err, v);
        else if (k == "spool_orphans"sv)
            number(f_.spool_orphans, v, -1);
        else if (k == "read_err"sv)
            text(f_.read_err, v);
        else if (k == "spooler_probe"sv)
            f_.spooler_probe = v.kind == Value::text ? spooler_probe_from_name(*v.s) : SpoolerProbe::not_probed;
        else if (k == "read_fail"sv)
            f_.read_fail = v.kind == Value::text ? read_failure_from_name(*v.s) : ReadFailure::none;
        else if (k == "person_sid"sv)
            text(f_.person_sid, v);
    }

    // Dereferencing `spooler` is valid because its frame is opened right after the object is
    // created, and only set_top resets it, which needs the top frame.
    void spooler_field(const Value& v) {
        const std::string& k = frames_.back().key;
        if (k == "status"sv) text(f_.spooler->status, v);
        if (k == "start"sv) text(f_.spooler->start, v);
    }

    // The type held by the variant picks the set of keys. The same key can mean different things:
    // `name` identifies a printer or a port, but is an ordinary field of a slow read.
    void record_field(const Value& v) {
        Frame& r = frames_.back();
        const std::string& k = r.key;
        if (auto* p = std::get_if<Printer>(&r.record)) {
            if (k == "name"sv) {
                r.has_id = v.kind == Value::text;
                text(p->name, v);
            } else if (k == "status"sv)
                text(p->status, v);
            else if (k == "port"sv)
                text(p->port, v);
            else if (k == "driver"sv)
                text(p->driver, v);
            else if (k == "type"sv)
                text(p->type, v);
            else if (k == "default"sv)
                flag(p->default_, v);
            else if (k == "offline"sv)
                flag(p->offline, v);
            else if (k == "unanswered"sv)
                flag(p->unanswered, v);
            else if (k == "person"sv)
                flag(p->person, v);
        } else if (auto* j = std::get_if<Job>(&r.record)) {
            if (k == "printer"sv) {
                r.has_id = v.kind == Value::text;
                text(j->printer, v);
            } else if (k == "doc"sv)
                text(j->doc, v);
            else if (k == "status"sv)
                text(j->status, v);
            else if (k == "submitted"sv)
                text(j->submitted, v);
            else if (k == "age"sv)
                number(j->age, v, -1);
            else if (k == "id"sv)
                number(j->id, v, -1);
        } else if (auto* p = std::get_if<Port>(&r.record)) {
            if (k == "name"sv) {
                r.has_id = v.kind == Value::text;
                text(p->name, v);
            } else if (k == "host"sv)
                text(p->host, v);
            else if (k == "number"sv)
                number(p->number, v, 0);
            else if (k == "protocol"sv)
                text(p->protocol, v);
        } else if (auto* e = std::get_if<CrashEvent>(&r.record)) {
            if (k == "utc"sv) {
                r.has_id = v.kind == Value::text;
                text(e->utc, v);
            } else if (k == "local"sv)
                text(e->local, v);
        } else if (auto* w = std::get_if<SlowRead>(&r.record)) {
            if (k == "read"sv) {
                // Text alone is not enough here: the name must also be a known kind. With an
                // unknown one `has_id` is false and the record is dropped when it closes.
                const std::optional<SlowRead::Kind> kind =
                    v.kind == Value::text ? slow_read_from_name(*v.s) : std::nullopt;
                r.has_id = kind.has_value();
                if (kind) w->read = *kind;
            } else if (k == "name"sv)
                text(w->name, v);
            else if (k == "secs"sv)
                number(w->secs, v, 0);
        }
    }

    // Position and type must both fit: flag, text, flag. A wrong type spoils the pair, and so does
    // a fourth item, since no branch takes index 3.
    void pair_item(const Value& v) {
        Frame& pr = frames_.back();
        if (pr.index == 0 && v.kind == Value::boolean)
            pr.pair_flag = v.b;
        else if (pr.index == 1 && v.kind == Value::text)
            pr.pair_text = std::move(*v.s);
        else if (pr.index == 2 && v.kind == Value::boolean)
            pr.pair_ping_only = v.b;
        else
            pr.pair_ok = false;
        ++pr.index;
    }

    // Held by reference and filled as events arrive, so the Facts must outlive the reader and is
    // only partly filled if the scan stops early.
    Facts& f_;
    std::vector<Frame> frames_;
};

}  // namespace

// Fields that the text does not mention keep the defaults of Facts. When the scan fails, the
// partly filled result is discarded and the caller gets nullopt.
std::optional<Facts> read_facts(std::string_view text) {
    Facts f;
    Reader reader(f);
    if (!json_scan::Scanner<Reader>(text, reader).run()) return std::nullopt;
    return f;
}

}  // namespace print_core
