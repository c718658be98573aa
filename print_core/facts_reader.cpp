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
// The text itself is scanned here rather than by the JSON library's parser: the library's
// lexer keeps a copy of every character it reads for its error messages, and that copying
// was most of a large snapshot's reading time. The scanner accepts exactly the texts that
// the library's parser accepts (RFC 8259, strings checked as UTF-8, a byte order mark at the
// start allowed); the tests hold the two side by side.
#include "facts_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "text.h"

namespace print_core {

namespace {

using nlohmann::json;
using namespace std::string_view_literals;

// Besides naming a record list, `none` means that a key belongs to no such list, which is what the
// callers of _list_of test for.
enum class List { none, printers, jobs, ports, crashes, slow };

constexpr std::string_view OWN_KILLS = "own_kills";
constexpr std::string_view SPOOL_OTHERS = "spool_others";
constexpr std::string_view POLICY_DISABLED = "policy_disabled";

// An exact, case-sensitive match. start_object, start_array and set_top all ask here, so a new
// list key also needs its lines in clear, push_record and keep.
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
    // `other` marks a value that is present but unusable, such as a number out of range or a
    // container where a scalar belongs. The setters treat it like any wrong type and write the
    // default.
    enum Kind { null, boolean, integer, text, other } kind = null;
    bool b = false;
    std::int64_t i = 0;
    // Points into the scanner's own buffer and holds good only during the call. The setters move
    // the text out, which is allowed because the scanner clears that buffer before it reads the
    // next string.
    std::string* s = nullptr;
};

// Booleans and digits in quotes are not converted: `"3"` or `true` in a number field gives
// nullopt, and so the field's fallback.
std::optional<std::int64_t> _as_int(const Value& v) {
    if (v.kind == Value::integer) return v.i;
    return std::nullopt;
}

// Keeps one frame for each open container, and the last frame decides what the next event means.
// Values go straight into the Facts while the text is still being scanned, so after a false return
// the record may be half filled and must be dropped, as _read_facts does.
class Reader final : public nlohmann::json_sax<json> {
public:
    explicit Reader(Facts& f) : f_(f) {}

    bool null() override { return scalar({}); }
    bool boolean(bool b) override { return scalar({Value::boolean, b, 0, nullptr}); }
    bool number_integer(number_integer_t n) override { return scalar({Value::integer, false, n, nullptr}); }
    // The scanner reports whole numbers without a minus sign here, so ordinary counts and ages
    // take this path. 9223372036854775807 is still kept; 9223372036854775808 does not fit the
    // signed fields and becomes `other`, so spool_bytes would read 0.
    bool number_unsigned(number_unsigned_t n) override {
        if (n > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar({Value::other, false, 0, nullptr});
        return scalar({Value::integer, false, static_cast<std::int64_t>(n), nullptr});
    }
    bool number_float(number_float_t d, const string_t&) override {
        // Whole numbers written with a fraction ("3.0") still count; out of range does not.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return scalar({Value::other, false, 0, nullptr});
        // The cast cuts toward zero, so 3.9 reads as 3. The bound of 9.2e18 checked before it lies
        // just under 2^63 (about 9.223e18), which keeps the cast defined.
        return scalar({Value::integer, false, static_cast<std::int64_t>(d), nullptr});
    }
    bool string(string_t& s) override { return scalar({Value::text, false, 0, &s}); }
    bool binary(binary_t&) override { return scalar({Value::other, false, 0, nullptr}); }

    // The key stays in the frame of its object until the next one replaces it. The value's handler
    // reads it there, and so does end_array for the name of a `reach` entry.
    bool key(string_t& k) override {
        frames_.back().key = std::move(k);
        return true;
    }

    // Each accepted opening must push exactly one frame, even for content that is ignored, because
    // end_object and end_array pop one without looking further.
    bool start_object(std::size_t) override {
        if (frames_.empty()) {
            frames_.emplace_back(Kind::top);
            return true;
        }
        // A reference into frames_: pushing may move the vector's elements, so each branch
        // finishes with `at` before it pushes.
        Frame& at = frames_.back();
        switch (at.kind) {
            case Kind::top:
                if (at.key == "spooler"sv) {
                    // Starts from an empty record, so a repeated `spooler` key does not mix the
                    // fields of both objects.
                    f_.spooler = Spooler{};
                    return push(Kind::spooler);
                }
                if (at.key == "reach"sv) {
                    f_.reach.clear();
                    return push(Kind::reach);
                }
                if (List l = _list_of(at.key); l != List::none) {
                    // A single record in place of a list: `"jobs": {"printer": "A"}` gives one
                    // job. No list frame is pushed, the record frame sits directly on the top
                    // frame.
                    clear(l);
                    return push_record(l);
                }
                // An object where a scalar or a list of texts belongs first resets that field,
                // then its content is skipped.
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
                // An object is no pair, and an earlier good entry under the same name must not
                // outlive it.
                f_.reach.erase(at.key);
                return push(Kind::skip);
            case Kind::pair:
                at.pair_ok = false;
                ++at.index;
                return push(Kind::skip);
            // Skip frames nest, so containers inside ignored content still match their own ends
            // and nothing in them reaches the Facts.
            case Kind::texts:
            case Kind::skip:
                return push(Kind::skip);
        }
        return push(Kind::skip);
    }

    bool end_object() override {
        Frame& done = frames_.back();
        // The decision waits for the end of the object because the key field may come after the
        // other fields. The record is moved out before the frame is popped.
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
                    // Here the records come one by one: the list frame remembers which list it is,
                    // and start_object passes that on to each record frame.
                    frames_.emplace_back(Kind::list).list = l;
                    return true;
                }
                if (std::vector<std::string>* list = texts_of(at.key)) {
                    list->clear();
                    // The pointer leads into the Facts, not into frames_, so it stays good when
                    // the frame stack grows.
                    frames_.emplace_back(Kind::texts).texts = list;
                    return true;
                }
                set_top({Value::other});
                return push(Kind::skip);
            case Kind::reach:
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
            // Nested arrays are not flattened: `"jobs": [[{"printer": "A"}]]` gives no job.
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
            // The pair's name is the key of the `reach` frame directly below, since the pair's own
            // frame has no key.
            const std::string& name = frames_[frames_.size() - 2].key;
            // `[true]` ends with index 1 and is refused; a fourth item has already cleared pair_ok
            // in pair_item. Refusing also erases, so that a bad later entry replaces a good
            // earlier one of the same name.
            if (done.pair_ok && (done.index == 2 || done.index == 3))
                f_.reach[name] = ReachResult{done.pair_flag, std::move(done.pair_text), done.pair_ping_only};
            else
                f_.reach.erase(name);
        }
        frames_.pop_back();
        return true;
    }

    // Required by the interface. Scanner does not call it; it reports bad text by returning false
    // from run().
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // One open container. Which members matter depends on `kind`: `list` and `record` for records,
    // `texts` for lists of texts, and the index and pair members for a pair.
    struct Frame {
        enum class Kind { top, spooler, list, record, reach, pair, texts, skip };
        explicit Frame(Kind k) : kind(k) {}

        Kind kind;
        std::string key;
        List list = List::none;
        std::vector<std::string>* texts = nullptr;  // the list a `texts` frame fills
        // Holds a Printer by default, as the first alternative. The type held here is what later
        // tells record_field which keys to accept and keep which list to append to.
        std::variant<Printer, Job, Port, CrashEvent, SlowRead> record;
        // Whether the record's key field was last read as usable. A repeated key field of the
        // wrong type sets it back to false, and end_object then drops the record.
        bool has_id = false;
        // A [flag, text] pair of `reach`.
        std::size_t index = 0;
        bool pair_ok = true;
        bool pair_flag = false;
        std::string pair_text;
        bool pair_ping_only = false;
    };
    using Kind = Frame::Kind;

    // Gives the list of texts that a key fills, or nullptr for other keys. start_array uses it to
    // fill the list, set_top to empty it when something other than an array stands there.
    std::vector<std::string>* texts_of(const std::string& key) {
        if (key == OWN_KILLS) return &f_.own_kills;
        if (key == SPOOL_OTHERS) return &f_.spool_others;
        if (key == POLICY_DISABLED) return &f_.policy_disabled;
        return nullptr;
    }

    bool push(Kind kind) {
        frames_.emplace_back(kind);
        return true;
    }

    // There is no line for printers because a new frame already holds a Printer. A change in the
    // order of the variant's alternatives would break that.
    bool push_record(List l) {
        Frame& r = frames_.emplace_back(Kind::record);
        r.list = l;
        if (l == List::jobs) r.record.emplace<Job>();
        if (l == List::ports) r.record.emplace<Port>();
        if (l == List::crashes) r.record.emplace<CrashEvent>();
        if (l == List::slow) r.record.emplace<SlowRead>();
        return true;
    }

    // Called when a list key's value begins, not when it ends, so a second `printers` key throws
    // away the records of the first, and a null leaves the list empty.
    void clear(List l) {
        if (l == List::printers) f_.printers.clear();
        if (l == List::jobs) f_.jobs.clear();
        if (l == List::ports) f_.ports.clear();
        if (l == List::crashes) f_.crash_events.clear();
        if (l == List::slow) f_.slow_reads.clear();
    }

    // A variant holds one type at a time, so just one of these tests matches. Records are appended
    // in the order of the text, which keeps crash_events in the order the snapshot wrote them.
    void keep(Frame&& r) {
        if (auto* p = std::get_if<Printer>(&r.record)) f_.printers.push_back(std::move(*p));
        if (auto* j = std::get_if<Job>(&r.record)) f_.jobs.push_back(std::move(*j));
        if (auto* p = std::get_if<Port>(&r.record)) f_.ports.push_back(std::move(*p));
        if (auto* e = std::get_if<CrashEvent>(&r.record)) f_.crash_events.push_back(std::move(*e));
        if (auto* w = std::get_if<SlowRead>(&r.record)) f_.slow_reads.push_back(std::move(*w));
    }

    // The common way in for scalars. Returning true for ignored values matters: false would make
    // the scanner give up on the whole snapshot.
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
            // A bare value such as `"reach": {"A": true}` is no pair, so it removes any entry for
            // A.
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

    // The wrong type clears the field rather than leaving it alone: after `"device": "A",
    // "device": 5` the device is empty, not "A".
    static void text(std::string& field, const Value& v) {
        if (v.kind == Value::text)
            field = std::move(*v.s);
        else
            field.clear();
    }

    // Just the JSON value true sets a flag; 1 and "true" read as false.
    static void flag(bool& field, const Value& v) { field = v.kind == Value::boolean && v.b; }

    // The fallback must equal the field's default in Facts or its record, so that a field of the
    // wrong type and an absent one look the same: -1 for an unknown age, 0 for a count of files.
    static void number(std::int64_t& field, const Value& v, std::int64_t fallback) {
        field = _as_int(v).value_or(fallback);
    }

    // Gets plain values, and `other` for a container in the wrong place. The keys that should hold
    // a container come first, and any value arriving here empties them. A key that matches nothing
    // is ignored, so a snapshot with additional fields still reads.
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

    // f_.spooler always has a value here: start_object fills it before it pushes this frame, and
    // set_top cannot reset it until the frame is popped.
    void spooler_field(const Value& v) {
        const std::string& k = frames_.back().key;
        if (k == "status"sv) text(f_.spooler->status, v);
        if (k == "start"sv) text(f_.spooler->start, v);
    }

    // The record's type selects the group of keys, since `name` and `status` occur in more than
    // one. In each group the key field also sets has_id; an empty text is enough, so a printer
    // named "" is kept.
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
            // A job is identified by its printer here, not by `id`: one without an id is kept with
            // -1, one without a printer is dropped.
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
                // Text alone is not enough for this key field. A name that slow_read_from_name
                // does not know leaves has_id false, so the record is dropped instead of passing
                // as the default, `printers`.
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

    // The position decides the type that is expected: flag, text, flag. `[false, "no route"]`
    // passes with pair_ping_only left false, while `["no route", false]` fails at its first item.
    // Once cleared, pair_ok is not set again.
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
        // Counts wrong items too, so that the length test in end_array sees the array's real
        // length.
        ++pr.index;
    }

    Facts& f_;
    std::vector<Frame> frames_;
};

// Bytes of the UTF-8 sequence at `p` (1 to 4), or 0 when it is no valid one: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t _utf8_length(const unsigned char* p, const unsigned char* end) {
    auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    // The caller must make sure that `p` is before `end`, since p[0] is read unchecked. The bytes
    // after it are read only once `left` shows that they exist.
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII
    // characters.
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3 || !in(p[2], 0x80, 0xBF)) return 0;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // be a surrogate, as in ED A0 80 for U+D800.
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], lo, hi) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4 || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) return 0;
        // After F0 a second byte below 90 would encode less than U+10000, and after F4 one above
        // 8F would pass U+10FFFF.
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], lo, hi) ? 4 : 0;
    }
    return 0;
}

bool _digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a number out of a double's range is too large (rather than too close to zero):
// by its decimal magnitude, digits before the point plus the exponent.
bool _too_large(const char* begin, const char* end) {
    // Relies on number() having checked the text, so an `e` is followed by at least one digit.
    // 1e400 gives 1 + 400 = 401, too large; 1e-400 gives 1 - 400 = -399, close to zero.
    const char* p = begin;
    if (*p == '-') ++p;
    long magnitude = 0;
    bool nonzero = false;
    for (; p != end && _digit(static_cast<unsigned char>(*p)); ++p) {
        nonzero = nonzero || *p != '0';
        if (nonzero) ++magnitude;
    }
    if (p != end && *p == '.')
        for (++p; p != end && _digit(static_cast<unsigned char>(*p)); ++p) {
            // Once a nonzero digit stands before the point, the fraction no longer changes the
            // magnitude. Otherwise the zeros count down: 0.001e400 gives -2 + 400 = 398.
            if (nonzero) break;
            if (*p != '0') break;
            --magnitude;  // leading zeros after the point
        }
    while (p != end && *p != 'e' && *p != 'E') ++p;
    long exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        // Stops adding digits at 100000, so a very long exponent cannot overflow; the value stays
        // below one million.
        for (; p != end && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// A strict JSON scanner that reports what it reads to `sink` as the library's SAX parser
// would. Containers are tracked on a stack of its own, so deep nesting needs no recursion.
template <typename Sink>
class Scanner {
public:
    // Keeps pointers into `text` and a reference to `sink`, so both must outlive the scanner.
    Scanner(std::string_view text, Sink& sink)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()), sink_(sink) {}

    bool run() {
        if (p_ != end_ && *p_ == 0xEF) {  // a byte order mark, whole or not at all
            if (end_ - p_ < 3 || p_[1] != 0xBB || p_[2] != 0xBF) return false;
            p_ += 3;
        }
        space();
        if (!value()) return false;
        // Each turn handles one closing bracket or one element. value() only opens a container and
        // returns; its content is read by the following turns.
        while (!open_.empty()) {
            space();
            if (p_ == end_) return false;
            const bool object = open_.back() == '{';
            if (*p_ == (object ? '}' : ']')) {
                ++p_;
                if (!close(object)) return false;
                continue;
            }
            // After a comma an element must follow, so `[1,]` fails: value() meets the bracket and
            // finds no number there.
            if (!first_) {
                if (*p_ != ',') return false;
                ++p_;
                space();
            }
            // Must come before value(), which sets first_ again when it opens a container. The
            // other way round, `[[1]]` would be refused because the inner array would ask for a
            // comma before its 1.
            first_ = false;
            if (object && !member_key()) return false;
            if (!value()) return false;
        }
        space();
        return p_ == end_ || *p_ == '\0';  // the library takes a NUL byte for the end of the text
    }

private:
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool close(bool object) {
        open_.pop_back();
        // The container just closed was itself an element of the one around it, so a comma or a
        // closing bracket must come next.
        first_ = false;
        return object ? sink_.end_object() : sink_.end_array();
    }

    // Reads the key, the colon and the space around it, and leaves p_ at the member's value.
    bool member_key() {
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        if (!text() || !sink_.key(buf_)) return false;
        space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        space();
        return true;
    }

    bool value() {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
            case '[': {
                const bool object = *p_ == '{';
                open_.push_back(static_cast<char>(*p_++));
                first_ = true;
                // The size -1 is the library's sign for a number of elements not known in advance.
                return object ? sink_.start_object(std::size_t(-1)) : sink_.start_array(std::size_t(-1));
            }
            case '"':
                ++p_;
                return text() && sink_.string(buf_);
            case 't':
                return word("true") && sink_.boolean(true);
            case 'f':
                return word("false") && sink_.boolean(false);
            case 'n':
                return word("null") && sink_.null();
            default:
                return number();
        }
    }

    // Does not look at what follows the word: in `[truex]` the `true` is accepted, and run() then
    // fails on the `x`, which is neither a comma nor a bracket.
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    // The rest of a string after its opening quote, decoded into buf_.
    bool text() {
        buf_.clear();
        // Plain bytes are copied in whole stretches, at the next escape or the closing quote,
        // rather than one at a time.
        const unsigned char* run = p_;  // plain bytes not yet copied
        for (;;) {
            if (p_ == end_) return false;
            const unsigned char c = *p_;
            if (c == '"' || c == '\\') {
                buf_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                ++p_;
                if (c == '"') return true;
                if (!escape()) return false;
                // The next stretch begins after the escape; without this its raw characters would
                // be copied as well as the decoded one.
                run = p_;
            } else if (c < 0x20) {
                return false;  // control characters must be escaped
            } else if (c < 0x80) {
                ++p_;
            } else {
                // Only steps over the sequence once it is checked; its bytes are copied with the
                // rest of the stretch.
                const std::size_t n = _utf8_length(p_, end_);
                if (n == 0) return false;
                p_ += n;
            }
        }
    }

    // Takes exactly four digits in either case. On failure `out` may hold a partial value, so
    // callers use it only after true.
    bool hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *p_++;
            const int d = _digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            out = out * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }

    bool escape() {
        if (p_ == end_) return false;
        const unsigned char c = *p_++;
        switch (c) {
            case '"': buf_ += '"'; return true;
            case '\\': buf_ += '\\'; return true;
            case '/': buf_ += '/'; return true;
            case 'b': buf_ += '\b'; return true;
            case 'f': buf_ += '\f'; return true;
            case 'n': buf_ += '\n'; return true;
            case 'r': buf_ += '\r'; return true;
            case 't': buf_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate on its own
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // must be followed by its low half
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        buf_ += u32_to_utf8(std::u32string(1, static_cast<char32_t>(cp)));
        return true;
    }

    // Wants at least one digit, which is what refuses `1.` and `1e`.
    bool digits() {
        if (p_ == end_ || !_digit(*p_)) return false;
        while (p_ != end_ && _digit(*p_)) ++p_;
        return true;
    }

    // Also gets any character that starts no other value, and refuses it for want of a digit.
    // After a leading 0 no further digit is taken, so in `[01]` the 1 is left over and run() fails
    // on it.
    bool number() {
        const char* begin = reinterpret_cast<const char*>(p_);
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0')
            ++p_;
        else if (!digits())
            return false;
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            whole = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            whole = false;
        }
        const char* end = reinterpret_cast<const char*>(p_);
        if (whole) {
            // As the library does: whole numbers as integers while they fit, else as a double.
            if (negative) {
                std::int64_t n = 0;
                // A number that does not fit falls through to the double below instead of failing:
                // -9223372036854775809 arrives in number_float, where Reader makes it `other`.
                if (std::from_chars(begin, end, n).ec == std::errc{}) return sink_.number_integer(n);
            } else {
                std::uint64_t n = 0;
                if (std::from_chars(begin, end, n).ec == std::errc{}) return sink_.number_unsigned(n);
            }
        }
        // Too large for a double makes the text unreadable, as for the library; too close
        // to zero reads as zero.
        double d = 0;
        if (std::from_chars(begin, end, d).ec == std::errc::result_out_of_range) {
            if (_too_large(begin, end)) return false;
            d = 0.0;
        }
        // buf_ merely fills the parameter meant for the number's text and holds something else, so
        // a sink must not use it.
        return sink_.number_float(d, buf_);
    }

    const unsigned char* p_;
    const unsigned char* end_;
    Sink& sink_;
    std::string buf_;         // the string being read
    std::vector<char> open_;  // '{' or '[' for each open container
    bool first_ = false;      // the innermost container has no element yet
};

}  // namespace

// The Facts are handed out only if the whole text was accepted; a cut-off or malformed snapshot
// gives nullopt, not a partial record. `{}` is accepted and gives a Facts with its defaults.
std::optional<Facts> _read_facts(std::string_view text) {
    Facts f;
    Reader reader(f);
    if (!Scanner<Reader>(text, reader).run()) return std::nullopt;
    return f;
}

}  // namespace print_core
